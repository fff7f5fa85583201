// ConvertQuotationAt, the one-pass entry for quotation lines of the common
// shape, against the table-driven reference: wherever it takes a line it
// takes the bytes through the line's newline and leaves the result and the
// storage the reference leaves for that line (a CR LF line as the same line
// ending in a newline, its result ending in CR LF); a line it writes as
// read is one the reference gives up. It takes nearly every
// quotation line of a listing, and refuses where it cannot be sure.
#include "engine_test_support.h"
#include "line_corpora.h"

#include <cstring>
#include <random>
#include <sstream>
#include <thread>

namespace {

// Twice the result buffer, so that a write past its 512 bytes shows.
const size_t RESULT_ROOM = 2 * LINE_CAPACITY;
const char RESULT_FILL = '#';

struct Attempt {
  bool taken = false;
  bool asRead = false;     // taken and written as read
  std::string difference;  // empty when the line was left alone or converted as the reference does
};

// Storage that no conversion leaves, so that a counter the entry forgets
// to set shows.
void ScrambleStorage() {
  Engine.InputPos = 4321;
  Engine.InputLength = 4321;
  Engine.OutputLength = 4321;
  Engine.PendingBlanks = -77;
  ConvertStatus = -7;
  Engine.LineGivenUp = true;
}

// Runs ConvertQuotationAt on the `readable` bytes at `text` and, when it
// takes the line, the reference on the same line.
Attempt TryQuotationAt(const char *text, size_t readable) {
  ScrambleStorage();
  std::string scrambled = DescribeLineCounters();
  char result[RESULT_ROOM];
  memset(result, RESULT_FILL, sizeof result);
  size_t resultLength = 9999;
  Attempt attempt;
  bool asRead = true;
  size_t taken = ConvertQuotationAt(text, readable, result, &resultLength, &asRead);
  if (taken == 0) {
    return attempt;
  }
  attempt.taken = true;
  attempt.asRead = asRead;
  std::string counters = DescribeLineCounters();

  const char *newline = static_cast<const char *>(memchr(text, '\n', readable));
  std::string line(text, newline != nullptr ? static_cast<size_t>(newline - text + 1) : readable);
  std::ostringstream why;
  if (newline == nullptr || taken != line.size()) {
    why << " took " << taken << " bytes, not the line's " << line.size() << ";";
    line.assign(text, std::min(taken, readable));
  }
  if (line.find('\0') != std::string::npos) {
    why << " took a line holding a NUL;";
  }
  for (size_t i = LINE_CAPACITY; i < RESULT_ROOM; ++i) {
    if (result[i] != RESULT_FILL) {
      why << " wrote past the 512-byte result, at byte " << i << ";";
      break;
    }
  }
  if (resultLength >= LINE_CAPACITY || result[resultLength] != '\0' ||
      strlen(result) != resultLength) {
    why << " result of length " << resultLength << " not terminated there;";
    result[LINE_CAPACITY - 1] = '\0';
  }

  bool crLf = line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
  std::string asNewline = crLf ? line.substr(0, line.size() - 2) + "\n" : line;
  char reference[LINE_CAPACITY];
  size_t referenceLength = 0;
  int status = ConvertLineByTables(asNewline.data(), asNewline.size(), reference, &referenceLength);
  std::string expected(reference, status == -2 ? 0 : referenceLength);
  if (asRead) {
    // The line goes over as its bytes stand, CR LF included, and the
    // storage is left as it was.
    std::string got(result, strnlen(result, LINE_CAPACITY));
    if (status >= 0) {
      why << " written as read, but the reference gives status " << status << " ["
          << Printable(expected) << "];";
    }
    if (got != line || resultLength != line.size()) {
      why << " result [" << Printable(got) << "] is not the line as read;";
    }
    if (counters != scrambled) {
      why << " storage [" << counters << "] touched by a line written as read;";
    }
  } else if (status != 1) {
    why << " the reference gives status " << status << " [" << Printable(expected) << "];";
  } else {
    if (crLf && !expected.empty() && expected.back() == '\n') {
      expected.insert(expected.size() - 1, "\r");
    }
    std::string got(result, strnlen(result, LINE_CAPACITY));
    if (got != expected || resultLength != expected.size()) {
      why << " result [" << Printable(got) << "] vs the reference's [" << Printable(expected)
          << "];";
    }
    if (counters != DescribeLineCounters()) {
      why << " storage [" << counters << "] vs the reference's [" << DescribeLineCounters() << "];";
    }
  }
  attempt.difference = why.str();
  if (!attempt.difference.empty()) {
    attempt.difference = "line [" + Printable(line) + "]:" + attempt.difference;
  }
  return attempt;
}

// What may follow a line where it lies: the next listing line, digits,
// blanks, a NUL, 0xff, another newline, a CR LF.
const std::string FOLLOWERS[] = {"5/12/93  12,300  52 1/4  51 3/4  52\n",
                                 "0123456789",
                                 "   ",
                                 std::string(1, '\0'),
                                 "\xff",
                                 "\n",
                                 "\r\n"};
const size_t FOLLOWER_COUNT = sizeof FOLLOWERS / sizeof FOLLOWERS[0];

// The line followed by `follower`, repeated up to at least PLAIN_WINDOW
// bytes. A vector holds exactly its bytes, so that reading past them shows
// under the address sanitizer.
std::vector<char> Placed(const std::string &line, const std::string &follower) {
  std::string bytes = line + follower;
  while (bytes.size() < PLAIN_WINDOW) {
    bytes += follower;
  }
  return std::vector<char>(bytes.begin(), bytes.end());
}

Attempt TryPlaced(const std::string &line, const std::string &follower) {
  std::vector<char> buffer = Placed(line, follower);
  return TryQuotationAt(buffer.data(), buffer.size());
}

// The entry takes lines only with the standard allocator, once a parse has
// kept its blocks.
class QuotationAtTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetParserStackAllocator(nullptr);
    char result[LINE_CAPACITY];
    ConvertLine("5/12/93 1,000 1 2 3\n", result);
  }

  // Each line followed by `followers` of the followers, taking turns; stops
  // after a few differences, as one fault tends to show on many lines.
  // Returns the number of attempts that took their line.
  size_t ExpectSameWhereTaken(const std::vector<std::string> &lines, size_t followers) {
    size_t taken = 0;
    int failures = 0;
    size_t turn = 0;
    for (const std::string &line : lines) {
      for (size_t i = 0; i < followers; ++i) {
        Attempt attempt = TryPlaced(line, FOLLOWERS[turn++ % FOLLOWER_COUNT]);
        taken += attempt.taken;
        if (!attempt.difference.empty()) {
          ADD_FAILURE() << attempt.difference;
          if (++failures == 5) {
            return taken;
          }
        }
      }
    }
    return taken;
  }

  // The entry at the start of every line of `text`, where the line loop
  // calls it, with all the rest of the text readable behind it.
  size_t ExpectSameAtEveryLine(const std::string &text, size_t *lines) {
    std::vector<char> buffer(text.begin(), text.end());
    size_t taken = 0;
    int failures = 0;
    *lines = 0;
    for (size_t start = 0; start < buffer.size();) {
      Attempt attempt = TryQuotationAt(buffer.data() + start, buffer.size() - start);
      taken += attempt.taken;
      ++*lines;
      if (!attempt.difference.empty()) {
        ADD_FAILURE() << attempt.difference;
        if (++failures == 5) {
          break;
        }
      }
      size_t newline = text.find('\n', start);
      start = newline == std::string::npos ? buffer.size() : newline + 1;
    }
    return taken;
  }
};

// ---- Sameness on strong corpora ---------------------------------------------

TEST_F(QuotationAtTest, BenchmarkListingsAtEveryLine) {
  for (const char *kind : {"realistic", "quotes"}) {
    SCOPED_TRACE(kind);
    size_t lines = 0;
    size_t taken = ExpectSameAtEveryLine(ListingText(kind), &lines);
    EXPECT_GT(lines, 50000u);
    EXPECT_GT(taken, lines / 3);
  }
}

TEST_F(QuotationAtTest, FuzzSeedsGeneratedLinesAndPricesOfEveryShape) {
  EXPECT_GT(ExpectSameWhereTaken(FuzzSeedLines(), FOLLOWER_COUNT), 0u);
  ExpectSameWhereTaken(GeneratedLines(40000), 1);
  EXPECT_GT(ExpectSameWhereTaken(PricesOfEveryShapeLines(), FOLLOWER_COUNT), 0u);
}

// Where the one-pass path takes one of them, it converts it as the
// reference does.
TEST_F(QuotationAtTest, LinesOfRealTables) {
  ExpectSameWhereTaken(RealTableLineTexts(), FOLLOWER_COUNT);
}

// Every fraction of one or two digits over one or two, leading zeros
// included, in each price of a line: the hundredths the entry takes from its
// table are the parser's wherever it takes the line, and it takes the line
// for each power-of-two denominator with a share under a whole one.
TEST_F(QuotationAtTest, EveryShortFraction) {
  std::vector<std::string> parts;
  for (int value = 0; value < 10; ++value) {
    parts.push_back(std::to_string(value));
  }
  for (int value = 0; value < 100; ++value) {
    parts.push_back((value < 10 ? "0" : "") + std::to_string(value));
  }
  for (const std::string &numerator : parts) {
    for (const std::string &denominator : parts) {
      int n = std::stoi(numerator);
      int d = std::stoi(denominator);
      bool binary = d != 0 && (d & (d - 1)) == 0;
      std::string fraction = "52 " + numerator + "/" + denominator;
      size_t taken = ExpectSameWhereTaken(
          {"5/12/93 12,300 " + fraction + " 51 50\n", "5/12/93 12,300 52 " + fraction + " 50\n",
           "5/12/93 12,300 52 51 " + fraction + "\n"},
          1);
      EXPECT_EQ(taken, binary && 100 * n < 100 * d - d / 2 ? 3u : 0u) << fraction;
    }
  }
}

// ---- Near-miss quotation lines ----------------------------------------------

// A quotation line in its fields; Text() puts `gap` between them.
struct QuotationFields {
  std::string lead;
  std::string ticker;
  std::string date;
  std::string volume;
  std::vector<std::string> prices;
  std::string gap = "  ";
  std::string trailing;
  std::string ending = "\n";

  std::string Text() const {
    std::string text = lead;
    if (!ticker.empty()) {
      text += ticker + gap;
    }
    text += date + gap + volume;
    for (const std::string &price : prices) {
      text += gap + price;
    }
    return text + trailing + ending;
  }
};

typedef std::mt19937 Random;

template <size_t N>
const std::string &Pick(const std::string (&choices)[N], Random &random) {
  return choices[random() % N];
}

std::string Digits(size_t count, Random &random) {
  std::string digits(1, static_cast<char>('1' + random() % 9));
  while (digits.size() < count) {
    digits += static_cast<char>('0' + random() % 10);
  }
  return digits;
}

// A price of the shape the entry takes: up to seven digits alone, or up to
// four and a fraction of one or two digits over a power of two.
std::string PlainPrice(Random &random) {
  if (random() % 3 == 0) {
    return Digits(1 + random() % 7, random);
  }
  unsigned denominator = 2u << static_cast<unsigned>(random() % 6);
  unsigned numerator = 1 + static_cast<unsigned>(random() % (denominator - 1));
  return Digits(1 + random() % 4, random) + " " + std::to_string(numerator) + "/" +
         std::to_string(denominator);
}

// A line of the shape the entry takes, like those of a listing.
QuotationFields PlainQuotation(Random &random) {
  const std::string tickers[] = {"",      "",      "ACM",       "NRT",  "X",
                                 "BRK B", "PY wt", "ACME pr A", "AT&T", "B&O RR"};
  QuotationFields fields;
  fields.ticker = Pick(tickers, random);
  fields.date = std::to_string(1 + random() % 12) + "/" + std::to_string(1 + random() % 31) + "/9" +
                std::to_string(random() % 10);
  std::string volume = Digits(1 + random() % 3, random);
  for (unsigned groups = static_cast<unsigned>(random() % 3); groups > 0; --groups) {
    volume += "," + std::to_string(100 + random() % 900);
  }
  fields.volume = volume;
  for (int i = 0; i < 3; ++i) {
    fields.prices.push_back(PlainPrice(random));
  }
  fields.gap = std::string(1 + random() % 3, ' ');
  return fields;
}

// One way to take a quotation line off the entry's shape, or to its edge.
// A row: what it does, then how.
typedef void (*Mutation)(QuotationFields &fields, Random &random);

std::string &SomePrice(QuotationFields &fields, Random &random) {
  return fields.prices[random() % fields.prices.size()];
}

const struct {
  const char *name;
  Mutation mutate;
} MUTATIONS[] = {
    {"leading blanks",
     [](QuotationFields &f, Random &r) { f.lead = std::string(1 + r() % 9, ' '); }},
    {"ticker of 1-6 letters, any case, or with digits",
     [](QuotationFields &f, Random &r) {
       const std::string tickers[] = {"A",
                                      "ACME",
                                      "ABCDEF",
                                      "ABCDEFG",
                                      "abc",
                                      "AbCdE",
                                      "A1",
                                      "X2Y",
                                      "1A",
                                      "A-B",
                                      "A.B",
                                      "\xc4"
                                      "BC"};
       f.ticker = Pick(tickers, r);
     }},
    {"two to five words before the date",
     [](QuotationFields &f, Random &r) {
       const std::string words[] = {"NEW YORK",  "Acme Co", "A B",     "ACM  X",      "RAUE pf",
                                    "ACME pr A", "a b c",   "A B C D", "ACME pr A B", "A  B   C",
                                    "BRK B1",    "BRK/B",   "BRK.B",   "A B 1"};
       f.ticker = Pick(words, r);
     }},
    {"date of other than two slashes",
     [](QuotationFields &f, Random &r) {
       const std::string dates[] = {"5/12",  "12/93", "5/12/93/1", "1/2/3/4/5", "51293",
                                    "5//93", "5/12/", "/5/12",     "5/12/93/"};
       f.date = Pick(dates, r);
     }},
    {"date groups of 1-5 digits",
     [](QuotationFields &f, Random &r) {
       const std::string dates[] = {"1/1/1",     "1234/1/1", "1/1234/93",   "12/31/1993",
                                    "12345/1/1", "0/0/0",    "05/012/0093", "1/1/12345"};
       f.date = Pick(dates, r);
     }},
    {"volume with odd commas or none",
     [](QuotationFields &f, Random &r) {
       const std::string volumes[] = {"12,,300", "12,300,",       ",12,300", "12300",
                                      "1,2,3",   "1,000,000,000", "0",       "007",
                                      ",",       "0,000",         "1,0000"};
       f.volume = Pick(volumes, r);
     }},
    {"price with leading zeros",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"052", "00", "0", "0 1/2", "007 3/4", "00 1/8", "0000000"};
       SomePrice(f, r) = Pick(prices, r);
     }},
    {"whole part of 6 to 9 digits",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"123456",   "1234567",  "9999999",  "1000000",
                                     "12345678", "99999999", "123456789"};
       SomePrice(f, r) = Pick(prices, r);
     }},
    {"whole part of 3 to 6 digits before a fraction",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"999 7/8",   "100 1/64",   "1000 1/2",  "1234 3/4",
                                     "9999 1/8",  "9999 63/64", "10000 1/2", "32767 1/2",
                                     "32768 1/2", "65535 1/4",  "99999 3/8", "123456 1/2"};
       SomePrice(f, r) = Pick(prices, r);
     }},
    {"fraction of 3 or 4 digits",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"12 125/128",   "12 1/128", "12 1/1024",
                                     "12 1023/1024", "12 100/8", "12 1/256"};
       SomePrice(f, r) = Pick(prices, r);
     }},
    {"fraction off a power of two or at a whole one",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"12 1/0",   "12 1/3", "12 5/12", "12 16/16", "12 0/8",
                                     "12 15/16", "12 8/8", "12 01/2", "12 1/02",  "12 00/1",
                                     "12 63/64", "12 1/1", "12 0/1",  "12 99/64", "12 1/64",
                                     "12 31/32", "12 1/5", "0 1/2",   "12 0/0"};
       SomePrice(f, r) = Pick(prices, r);
     }},
    {"a fraction first, or right after the volume",
     [](QuotationFields &f, Random &r) {
       const std::string prices[] = {"1/2", "3/4 52", "1/2 1/4"};
       f.prices[r() % 2 == 0 ? 0 : r() % f.prices.size()] = Pick(prices, r);
     }},
    {"two fractions in a row", [](QuotationFields &f, Random &r) { SomePrice(f, r) += " 1/4"; }},
    {"two or four prices",
     [](QuotationFields &f, Random &r) {
       if (r() % 2 == 0) {
         f.prices.pop_back();
       } else {
         f.prices.push_back(PlainPrice(r));
       }
     }},
    {"trailing blanks",
     [](QuotationFields &f, Random &r) { f.trailing = std::string(1 + r() % 8, ' '); }},
    {"a tab",
     [](QuotationFields &f, Random &r) {
       const std::string places[] = {"lead", "gap", "trailing", "ticker"};
       const std::string &place = Pick(places, r);
       (place == "lead"     ? f.lead
        : place == "gap"    ? f.gap
        : place == "ticker" ? f.ticker
                            : f.trailing) += "\t";
     }},
    {"columns separated by tabs, blanks about them",
     [](QuotationFields &f, Random &r) {
       const std::string gaps[] = {"\t", "\t", " \t", "\t ", "  \t  ", "\t\t"};
       f.gap = Pick(gaps, r);
     }},
    {"a tab inside a price, or beside it",
     [](QuotationFields &f, Random &r) {
       std::string &price = SomePrice(f, r);
       size_t blank = price.find(' ');
       if (blank != std::string::npos && r() % 2 == 0) {
         price[blank] = '\t';
       } else {
         price.insert(r() % 2 == 0 ? 0 : price.size(), "\t");
       }
     }},
    {"ampersands in or about the ticker",
     [](QuotationFields &f, Random &r) {
       const std::string tickers[] = {"&",     "&&",    "A&",  "&A", "AT&T", "Del&Ent B",
                                      "A & B", "AT&T&", "A&1", "&1", "A&/B", "B&O RR pf A"};
       f.ticker = Pick(tickers, r);
       if (r() % 4 == 0) {
         f.date.insert(r() % 2 == 0 ? 0 : f.date.size(), "&");
       }
     }},
    {"a CR inside",
     [](QuotationFields &f, Random &r) {
       const std::string places[] = {"date", "gap", "price", "trailing"};
       const std::string &place = Pick(places, r);
       (place == "date"    ? f.date
        : place == "gap"   ? f.gap
        : place == "price" ? SomePrice(f, r)
                           : f.trailing) += "\r";
     }},
    {"line ending",
     [](QuotationFields &f, Random &r) {
       const std::string endings[] = {"\r\n", "\r\n",   "\r\r\n", " \r\n",
                                      "\n\n", "\n\r\n", "",       "\r"};
       f.ending = Pick(endings, r);
     }},
    {"a character after the third price",
     [](QuotationFields &f, Random &r) {
       const std::string tails[] = {
           "x", "%", ",", "/", ".", ":", "\xff", "-", std::string(1, '\0')};
       const std::string &tail = Pick(tails, r);
       if (r() % 2 == 0) {
         f.prices.back() += tail;
       } else {
         f.trailing = " " + tail;
       }
     }},
    {"a character inside a token",
     [](QuotationFields &f, Random &r) {
       const std::string inside[] = {"x", ".", "-", "+", "\xff", std::string(1, '\0')};
       std::string &token = r() % 2 == 0 ? f.volume : SomePrice(f, r);
       token.insert(r() % (token.size() + 1), Pick(inside, r));
     }},
};

// Lines of 60 to 139 characters through their newline: blanks added in
// front, between the fields or behind the last price, about the limits of
// both windows.
void PadTo(QuotationFields &fields, size_t length, Random &random) {
  size_t now = fields.Text().size();
  if (now >= length) {
    return;
  }
  std::string blanks(length - now, ' ');
  switch (random() % 3) {
    case 0:
      fields.lead += blanks;
      break;
    case 1:
      fields.trailing += blanks;
      break;
    default:
      fields.volume += blanks;
      break;
  }
}

// Each mutation alone on many plain lines, then several at once; a third of
// the lines padded to a length about the entry's limit.
std::vector<std::string> NearMissLines() {
  Random random(8);
  const size_t mutationCount = sizeof MUTATIONS / sizeof MUTATIONS[0];
  std::vector<std::string> lines;
  auto add = [&](QuotationFields fields) {
    if (random() % 3 == 0) {
      PadTo(fields, 60 + random() % 80, random);
    }
    lines.push_back(fields.Text());
  };
  for (size_t i = 0; i < 300; ++i) {
    add(PlainQuotation(random));
    for (const auto &mutation : MUTATIONS) {
      QuotationFields fields = PlainQuotation(random);
      mutation.mutate(fields, random);
      add(fields);
    }
  }
  for (size_t i = 0; i < 20000; ++i) {
    QuotationFields fields = PlainQuotation(random);
    for (unsigned count = 2 + static_cast<unsigned>(random() % 3); count > 0; --count) {
      MUTATIONS[random() % mutationCount].mutate(fields, random);
    }
    add(fields);
  }
  return lines;
}

TEST_F(QuotationAtTest, NearMissQuotationLines) {
  std::vector<std::string> lines = NearMissLines();
  size_t taken = ExpectSameWhereTaken(lines, 2);
  // Near misses: many are taken, many are not.
  EXPECT_GT(taken, lines.size() / 10);
  EXPECT_LT(taken, lines.size());
}

// Lines at the entry's two limits, with every follower, in a buffer of
// exactly PLAIN_WINDOW bytes or more: the volume ends among the first
// PLAIN_HEAD characters, and the newline is among the PLAIN_TAIL - 1
// characters from there. Blanks inside the date and volume move the
// volume's end; blanks before the prices move the newline.
TEST_F(QuotationAtTest, LinesAboutTheWindowLimitsInTheSmallestWindow) {
  const std::string date = "ACME pr A  5/12/93";
  const std::string volume = "12,300";
  const std::string prices = "  52 1/4  51 3/4  52";
  for (size_t volumeEnd = PLAIN_HEAD - 4; volumeEnd <= PLAIN_HEAD + 2; ++volumeEnd) {
    for (size_t tailLength = PLAIN_TAIL - 4; tailLength <= PLAIN_TAIL + 2; ++tailLength) {
      for (const char *ending : {"\n", "\r\n"}) {
        std::string head =
            date + std::string(volumeEnd - date.size() - volume.size(), ' ') + volume;
        std::string tail = prices + ending;
        std::string line = head + std::string(tailLength - tail.size(), ' ') + tail;
        bool fits = volumeEnd < PLAIN_HEAD && tailLength < PLAIN_TAIL;
        for (const std::string &follower : FOLLOWERS) {
          SCOPED_TRACE(Printable(line + follower));
          std::vector<char> window = Placed(line, follower);
          std::vector<char> smallest(window.begin(), window.begin() + PLAIN_WINDOW);
          Attempt least = TryQuotationAt(smallest.data(), smallest.size());
          EXPECT_EQ(least.difference, "");
          EXPECT_EQ(least.taken, fits);
          Attempt whole = TryQuotationAt(window.data(), window.size());
          EXPECT_EQ(whole.difference, "");
          EXPECT_EQ(whole.taken, least.taken);
        }
      }
    }
  }
}

// ---- It takes the common shapes ---------------------------------------------

TEST_F(QuotationAtTest, TakesNearlyEveryLineOfTheQuotationListing) {
  size_t lines = 0;
  size_t taken = ExpectSameAtEveryLine(ListingText("quotes"), &lines);
  EXPECT_GT(taken, lines * 99 / 100) << taken << " of " << lines << " lines taken";
}

TEST_F(QuotationAtTest, TakesTypicalLines) {
  const std::string lines[] = {
      "5/12/93  12,300  52 1/4  51 3/4  52\n",
      "5/12/93  12,300  52 1/4  51 3/4  52\r\n",
      "ACM  5/12/93  1,300  104 1/2  103 7/8  104\n",
      "ACM  5/12/93  1,300  104 1/2  103 7/8  104\r\n",
      "   12/31/93 1,234,567 9999999 1 0   \n",
      "1/1/1 1 1 1 1\n",
      "ABCDEF 5/1/93 900 7 1/16 6 63/64 7 1/2\r\n",
      "5/12/93" + std::string(25, ' ') + "12,300  52 1/4  51 3/4  52 1/8\n",
      "BRK B  5/12/93  1,300  104 1/2  103 7/8  104\n",
      "PY wt 5/12/93 1,300 1 1/2 0 7/8 1\r\n",
      "R A  5/12/93  300  9999 63/64  9998 1/2  9999\n",
      "ACME pr A   12/31/93         123,456,789    1234 13/16  1230 3/4    1233 7/8   \r\n",
      "  a b c 1/1/1 1 1 1 1\n",
      "AT&T  5/12/93  12,300  52 1/4  51 3/4  52\n",
      "B&O RR  5/12/93  1,300  104 1/2  103 7/8  104\r\n",
      "& 5/12/93 1,300 1 1 1\n",
      "Del&Ent\t5/12/93\t12,300\t52 1/4\t51 3/4\t52\n",
      "\t5/12/93\t12,300\t52 1/4\t51 3/4\t52 1/8\r\n",
      "5/12/93 12,300 \t 52\t1/4 \t51 3/4\t52\n",
      "5/12/93  12300\t\t52  51  50\n",
      "5/12/93 12,300 52 51 50\t1/2\n",
  };
  for (const std::string &line : lines) {
    SCOPED_TRACE(Printable(line));
    Attempt attempt = TryPlaced(line, FOLLOWERS[0]);
    EXPECT_TRUE(attempt.taken);
    EXPECT_EQ(attempt.difference, "");
  }
}

TEST_F(QuotationAtTest, ResultOfACrLfLineEndsInCrLf) {
  std::vector<char> buffer = Placed("5/12/93  12,300  52 1/4  51 3/4  52\r\n", FOLLOWERS[0]);
  char result[LINE_CAPACITY];
  size_t resultLength = 0;
  bool asRead = true;
  ASSERT_EQ(ConvertQuotationAt(buffer.data(), buffer.size(), result, &resultLength, &asRead), 37u);
  EXPECT_FALSE(asRead);
  EXPECT_EQ(std::string(result, resultLength),
            "5/12/93  12,300        52.25       51.75       52.00\r\n");
  EXPECT_EQ(Engine.OutputLength, resultLength - 1);
  EXPECT_EQ(Engine.InputLength, 36);
}

// Lines the entry leaves to the parser, each for one thing off its shape.
TEST_F(QuotationAtTest, LeavesOtherLinesToTheParser) {
  const struct {
    const char *why;
    std::string line;
  } lines[] = {
      {"four prices", "5/12/93 12,300 52 51 50 49\n"},
      {"no volume", "5/12/93 52 1/4 51 3/4 52\n"},
      {"four words first", "NEW YORK PR A 5/12/93 12,300 52 51 50\n"},
      {"a word with a digit", "BRK B1 5/12/93 12,300 52 51 50\n"},
      {"ticker with a digit", "A1 5/12/93 12,300 52 51 50\n"},
      {"a tab before a volume without commas", "5/12/93\t12300 52 51 50\n"},
      {"a tab after the last price", "5/12/93 12,300 52 51 50\t\n"},
      {"a tab after the last fraction", "5/12/93 12,300 52 51 50 1/2\t\n"},
      {"an ampersand against the date", "AT&5/12/93 12,300 52 51 50\n"},
      {"an ampersand among the prices", "5/12/93 12,300 52 & 51 50\n"},
      {"a CR inside", "5/12/93 12,300\r 52 51 50\n"},
      {"a lone CR at the end", "5/12/93 12,300 52 51 50\r"},
      {"leading zero", "5/12/93 12,300 052 51 50\n"},
      {"eight-digit whole", "5/12/93 12,300 12345678 51 50\n"},
      {"five digits before a fraction", "5/12/93 12,300 12345 1/2 51 50\n"},
      {"three-digit denominator", "5/12/93 12,300 52 1/128 51 50\n"},
      {"denominator 3", "5/12/93 12,300 52 1/3 51 50\n"},
      {"denominator 0", "5/12/93 12,300 52 1/0 51 50\n"},
      {"a whole one", "5/12/93 12,300 52 16/16 51 50\n"},
      {"a fraction first", "5/12/93 12,300 1/2 52 51 50\n"},
      {"two fractions", "5/12/93 12,300 52 1/2 1/4 51 50\n"},
      {"a character after the prices", "5/12/93 12,300 52 51 50 x\n"},
      {"double comma", "5/12/93 12,,300 52 51 50\n"},
      {"four slashes", "5/12/93/1/2 12,300 52 51 50\n"},
      {"a volume ending at 64", "5/12/93" + std::string(51, ' ') + "12,300  52 1/4  51 3/4  52\n"},
      {"64 characters from the volume on",
       "5/12/93 12,300" + std::string(39, ' ') + "  52 1/4  51 3/4  52 1/8\n"},
      {"64 bytes from the volume on with CR LF",
       "5/12/93 12,300" + std::string(38, ' ') + "  52 1/4  51 3/4  52 1/8\r\n"},
      {"a NUL", std::string("5/12/93 12,300 52 51\0 50\n", 25)},
      {"prose", "Closing prices for May 12, 1993 follow below\n"},
      {"no newline in the window", "5/12/93 12,300 52 51 50" + std::string(80, ' ')},
  };
  for (const auto &entry : lines) {
    SCOPED_TRACE(entry.why);
    Attempt attempt = TryPlaced(entry.line, FOLLOWERS[0]);
    EXPECT_FALSE(attempt.taken);
  }
}

// Lines of the shape whose prices run out before the third: the reference
// gives each up, and the entry writes it as read, whatever follows it.
TEST_F(QuotationAtTest, WritesAsReadTheLinesWithoutAThirdPrice) {
  const struct {
    const char *why;
    std::string line;
  } lines[] = {
      {"two prices with fractions", "GRS 12/6/93 9,266 12 1/8 11 1/8\n"},
      {"two bare prices", "5/12/93 12,300 52 51\n"},
      {"a fraction, then a bare price", "5/12/93 12,300 52 1/4 51\n"},
      {"one price", "5/12/93 12,300 52 1/4\n"},
      {"no price", "5/12/93 12,300 \n"},
      {"blanks before the newline", "5/12/93 12,300 52 1/4 51 3/4   \n"},
      {"CR LF", "5/12/93 12,300 52 1/4 51 3/4\r\n"},
      {"blanks and CR LF", "5/12/93 12,300 52 51  \r\n"},
      {"a date and a number", "5/12/93 12300 52 51\n"},
      {"ticker words and ampersands", "B&O RR PF 5/12/93 1,200 7 1/2 7 3/8\n"},
      {"tabs between", "AT&T\t5/12/93\t12,300\t52 1/4\t51\n"},
  };
  for (const auto &entry : lines) {
    SCOPED_TRACE(entry.why);
    for (size_t follower = 0; follower < FOLLOWER_COUNT; ++follower) {
      Attempt attempt = TryPlaced(entry.line, FOLLOWERS[follower]);
      EXPECT_TRUE(attempt.taken && attempt.asRead) << Printable(FOLLOWERS[follower]);
      EXPECT_EQ(attempt.difference, "");
    }
  }
}

// In a run, a line written as read goes over as its bytes stand, and the
// storage is the last converted line's.
TEST_F(QuotationAtTest, RunsWriteTheLinesWithoutAThirdPriceAsRead) {
  const std::string quotation = "5/12/93  12,300  52 1/4  51 3/4  52\n";
  const std::string twoPrices = "GRS 12/6/93 9,266 12 1/8 11 1/8\r\n";
  std::string text =
      quotation + twoPrices + "Prose ends the run.\n" + std::string(PLAIN_WINDOW, ' ');
  char expected[LINE_CAPACITY];
  size_t expectedLength = 0;
  ASSERT_EQ(ConvertLineByTables(quotation.data(), quotation.size(), expected, &expectedLength), 1);
  std::string storage = DescribeLineCounters();
  ScrambleStorage();
  ClassifiedText classified(text.data(), text.size());
  char output[4 * LINE_CAPACITY];
  size_t written = 0;
  bool refused = false;
  EXPECT_EQ(ConvertQuotationsAt(classified, 0, output, sizeof output, &written, &refused),
            quotation.size() + twoPrices.size());
  EXPECT_TRUE(refused);
  EXPECT_EQ(std::string(output, written), std::string(expected, expectedLength) + twoPrices);
  EXPECT_EQ(DescribeLineCounters(), storage);
}

// ---- Its refusals -----------------------------------------------------------

const std::string TYPICAL = "5/12/93  12,300  52 1/4  51 3/4  52\n";

size_t TakenAt(const std::vector<char> &buffer, size_t readable) {
  char result[LINE_CAPACITY];
  size_t resultLength = 0;
  bool asRead;
  return ConvertQuotationAt(buffer.data(), readable, result, &resultLength, &asRead);
}

TEST_F(QuotationAtTest, RefusesFewerThanAWindowOfReadableBytes) {
  std::vector<char> buffer = Placed(TYPICAL, FOLLOWERS[0]);
  for (size_t readable : {size_t(0), TYPICAL.size(), PLAIN_WINDOW - 1}) {
    EXPECT_EQ(TakenAt(buffer, readable), 0u) << readable;
  }
  EXPECT_EQ(TakenAt(buffer, PLAIN_WINDOW), TYPICAL.size());
}

TEST_F(QuotationAtTest, RefusesWhileAnotherAllocatorIsInstalled) {
  std::vector<char> buffer = Placed(TYPICAL, FOLLOWERS[0]);
  SetParserStackAllocator(CountingStackAllocator);
  EXPECT_EQ(TakenAt(buffer, buffer.size()), 0u);
  EXPECT_TRUE(StackLog.requestedSizes.empty());
  EXPECT_TRUE(StorageSeenOutside.empty());
  SetParserStackAllocator(nullptr);
  EXPECT_EQ(TakenAt(buffer, buffer.size()), TYPICAL.size());
}

// A thread's first line goes to the parser, which keeps the stacks' blocks;
// the next quotation line is taken.
TEST_F(QuotationAtTest, RefusesOnAThreadThatHasNotParsedYet) {
  std::vector<char> buffer = Placed(TYPICAL, FOLLOWERS[0]);
  size_t first = 1;
  size_t afterParse = 0;
  std::thread fresh([&] {
    first = TakenAt(buffer, buffer.size());
    char result[LINE_CAPACITY];
    ConvertLine(TYPICAL.c_str(), result);
    afterParse = TakenAt(buffer, buffer.size());
  });
  fresh.join();
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(afterParse, TYPICAL.size());
}

}  // namespace
