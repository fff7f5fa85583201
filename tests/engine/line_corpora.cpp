/*
 * Gathers input lines from a generator program, seed files, a repeatable random sequence and lists
 * of prices. Listing runs the generator through ListingText, which loads the file with ReadWhole,
 * and Pieces then cuts the text; FuzzSeedLines shares ReadWhole and the same length limit. A
 * missing folder is recorded as a test failure and yields an empty result, so a caller's loop over
 * nothing does not pass unnoticed.
 */
#include "line_corpora.h"

#include "../real_table_lines.h"
#include "engine_internal.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

std::string Printable(const std::string &text) {
  std::string out;
  for (char letter : text) {
    // Where char is signed, a byte such as 0xff would otherwise be widened as a negative number
    // and print more than two hex digits.
    unsigned char c = static_cast<unsigned char>(letter);
    if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c > 126) {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Binary mode keeps CR and NUL bytes as stored. A file that cannot be opened gives an empty string
// without any failure.
std::string ReadWhole(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Pieces(const std::string &text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    // The limit wins over the newline: 600 characters and a newline become pieces of 511 and 90.
    end = std::min(end, start + LINE_LIMIT);
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

std::string ListingText(const char *kind) {
  // mkdtemp replaces the X's in place, so this has to be a writable array.
  char folder[] = "/tmp/decimon-listing-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    ADD_FAILURE() << "no temporary folder";
    return {};
  }
  std::string file = std::string(folder) + "/" + kind + ".txt";
  std::string command = std::string(MAKE_LISTING) + " " + kind + " 3 " + file;
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the
  // cleanup below runs either way.
  EXPECT_EQ(system(command.c_str()), 0) << command;
  std::string text = ReadWhole(file);
  // The file goes first because rmdir removes only an empty folder.
  unlink(file.c_str());
  rmdir(folder);
  return text;
}

std::vector<std::string> Listing(const char *kind) {
  std::vector<std::string> pieces = Pieces(ListingText(kind));
  // Catches a generator that wrote little or nothing, which would leave the tests with hardly a
  // line to convert.
  EXPECT_GT(pieces.size(), 50000u);
  return pieces;
}

std::vector<std::string> FuzzSeedLines() {
  std::vector<std::string> lines;
  DIR *folder = opendir(FUZZ_SEEDS);
  if (folder == nullptr) {
    ADD_FAILURE() << "no folder " << FUZZ_SEEDS;
    return lines;
  }
  for (dirent *entry = readdir(folder); entry != nullptr; entry = readdir(folder)) {
    // Skips the entries "." and ".." along with hidden files.
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::string seed = ReadWhole(std::string(FUZZ_SEEDS) + "/" + entry->d_name);
    // Without a NUL, find returns npos and the minimum falls to LINE_LIMIT; with one at index 20,
    // the first 20 characters stay.
    seed = seed.substr(0, std::min(seed.find('\0'), LINE_LIMIT));
    lines.push_back(seed);
  }
  closedir(folder);
  return lines;
}

std::vector<std::string> GeneratedLines(size_t count) {
  // Repeated entries, such as the single blank, are drawn more often. Adding or moving a fragment
  // changes the lines generated.
  const std::string fragments[] = {
      // clang-format off
      "12", "7", "1/2", "3/16", "5/12/93", "1/1/1", "1,000", "12,,300", "ab", "N/A", "x",
      " ", " ", " ", "  ", "   ", ":", "-", "&", ".", ",", "/", "\t", "\r", "\xff", "\x80",
      "\n", "\n", "5/12/93 12,300", "5/12/93  7", "40000", "32768 1/3", "1/0", "999999999",
      "1000000000", "65535/65536", std::string(120, '-'), std::string(130, '9'),
      std::string(200, 'w'), std::string(60, ' '), "5/12/93 12,300 52 1/4 51 3/4 52",
      "1/1/1 1 2 3 4 1/2", "AT&T", "B&O RR", "\r\n",
      "AT&T\t5/12/93\t12,300\t52 1/4\t51 3/4\t52", "5/12/93 12,300 52 51 50", " -1/8", "+3/8",
      "99-16+", "*", ";", "\xc2\xbc", "\xbd", "52.25", "\t", "1/4.5", "1/4*", " -1", ".5",
      // clang-format on
      ",5", "5/12/93 12,300 52 51 50 -1"};
  const size_t fragmentCount = sizeof fragments / sizeof fragments[0];
  // The standard fixes this generator's sequence for a given seed, and plain remainders avoid the
  // distributions, whose results differ between libraries.
  std::mt19937 random(20240611);
  std::vector<std::string> lines;
  for (size_t i = 0; i < count; ++i) {
    std::string line;
    size_t pieces = 1 + random() % 24;
    for (size_t piece = 0; piece < pieces; ++piece) {
      line += fragments[random() % fragmentCount];
    }
    if (random() % 4 != 0) {
      line += "\n";
    }
    // The cut comes after the newline is added, so an overlong line usually loses it.
    if (line.size() > LINE_LIMIT) {
      line.resize(LINE_LIMIT);
    }
    lines.push_back(line);
  }
  return lines;
}

// Whole parts with and without leading zeros, at the field's width and past
// it; fractions whose hundredths round up to a whole one, that pass one, of
// every kind of denominator, and of one to five digits; a four-digit
// denominator whose share stays under a whole one, which past three units
// the float sum rounds differently from the hundredths.
std::vector<std::string> PricesOfEveryShapeLines() {
  // 13 whole parts times 24 fractions in three places make 936 lines.
  const std::string wholes[] = {"0",    "7",     "00",    "05",      "104",      "0104",     "999",
                                "1000", "32767", "32768", "9999999", "10000000", "999999999"};
  const std::string fractions[] = {"", " 1/2", " 3/16", " 255/256", " 127/128", " 199/200",
                                   // clang-format off
                                   " 15/16", " 16/16", " 17/16", " 0/8", " 00/08", " 1/3",
                                   " 2/3", " 1/0", " 1/1", " 9999/8192", " 8191/8192",
                                   " 15/1024", " 1/16384", " 16383/16384", " 1/32768", " 7/10000",
                                   // clang-format on
                                   " 1/65536", " 99999/65536"};
  std::vector<std::string> lines;
  for (const std::string &whole : wholes) {
    for (const std::string &fraction : fractions) {
      // Each fraction brings its own leading blank, so "104" gives "104 3/16", or a bare "104"
      // with the empty one.
      std::string price = whole + fraction;
      lines.push_back("5/12/93 12,300 " + price + "  51 3/4  52\n");
      lines.push_back("5/12/93 12,300 52  " + price + "  52\n");
      lines.push_back("5/12/93 12,300 52 1/4  51  " + price + "\n");
    }
  }
  return lines;
}

std::vector<std::string> RealTableLineTexts() {
  std::vector<std::string> lines;
  for (const RealTableLine &row : RealTableLines()) {
    // The grammar rejects a line with content that does not end in a newline.
    lines.push_back(row.input + "\n");
  }
  return lines;
}
