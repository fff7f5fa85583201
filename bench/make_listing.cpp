// Writes a price listing for the benchmark, the same bytes on every run.
//
//   make_listing realistic SIZE FILE   headings, wire prose and price tables
//   make_listing quotes SIZE FILE      quotation lines only
//   make_listing prose SIZE FILE       headings and wire prose only
//   make_listing shuffled SIZE FILE    the realistic listing, its lines shuffled
//
// SIZE is in megabytes of 1,000,000 bytes. The realistic listing mixes the material of an
// evening wire: headings, paragraphs of prose with fractions, volumes and
// dates, and tables of ticker lines, most of them quotations. About a third
// of its sections came from DOS machines and end their lines in CR LF.
//
// Its tables have the shapes of published daily listings. Two in three
// carry a ticker on every line; of those, one in five is an issue with a
// two-word ticker (a share class, a preferred stock, a warrant: "BRK B",
// "RAUE pf", "PY wt") and one in ten one of three words ("ACME pr A"), so
// that about an eighth of the quotation lines have a ticker of two words.
// One issue in thirty trades above a thousand, with four-digit whole parts;
// one in eight is among the most active, with volumes of seven to nine
// digits. One table in six is set in the wide columns of a full newspaper
// page, lines of 64 to 80 characters. The quotation file is the
// plain shape alone: date-first lines of under 64 characters.
//
// Names with an ampersand ("AT&T", "B&O RR") stand on one ticker table in
// eight, about one line in twelve of those tables: the share of lines that
// makes a listing of the time some ten percent slower than the same listing
// with the ampersands replaced by letters, as such listings measure. One
// section in six passed through a spreadsheet: the columns of its tables
// are separated by single tabs, a price with a fraction keeping its blank
// inside its cell.
//
// The shuffled listing has the realistic one's lines in an order that no
// table keeps, so that no line predicts the next.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

uint64_t Seed = 0x9E3779B97F4A7C15ull;

uint32_t Random(uint32_t bound) {
  Seed ^= Seed << 13;
  Seed ^= Seed >> 7;
  Seed ^= Seed << 17;
  return static_cast<uint32_t>((Seed >> 11) % bound);
}

template <size_t N>
const char *Pick(const char *const (&choices)[N]) {
  return choices[Random(N)];
}

const char *const Companies[] = {
    // clang-format off
    "Acme Castings",     "Northern Rail & Tool", "Central Valley Power",
    "Harbor Gas",        "First Meridian",       "Lakeside Mills",
    "Pioneer Freight",   "Summit Chemical",      "Granite Savings",
    "Bayshore Foods",    "Redwood Paper",        "Consolidated Brass",
    "Eastern Telephone", "Prairie Grain",        "Atlas Insurance",
    // clang-format on
};
const char *const Symbols[] = {"ACM", "NRT", "CVP", "HGL", "FMB", "LKM", "PFR",  "SCH",
                               "GRS", "BSF", "RWP", "CBR", "R",   "GE",  "ACME", "RAUE"};
const char *const AmpersandSymbols[] = {"AT&T", "B&O RR", "Del&Ent", "Roy&Min"};
// What may follow the symbol: a share class; a preferred stock or a
// warrant, perhaps of a class.
const char *const ShareClasses[] = {"A", "B", "C"};
const char *const IssueKinds[] = {"pf", "pr", "wt"};
const char *const Moves[] = {"rose",  "fell",  "gained",  "slipped",
                             "eased", "added", "dropped", "climbed"};
const char *const Sectors[] = {"utility", "railroad", "banking",   "chemical",
                               "paper",   "food",     "insurance", "steel"};
const char *const Paces[] = {"light", "heavy", "moderate", "active", "quiet"};
const char *const Sections[] = {"INDUSTRIALS", "UTILITIES", "TRANSPORTATION", "BANKS AND INSURANCE",
                                "MOST ACTIVE ISSUES"};
const char *const Fractions[] = {"1/8", "1/4", "3/8",  "1/2",  "5/8",
                                 "3/4", "7/8", "1/16", "3/16", "5/16"};
const char *const News[] = {
    "its quarterly dividend would be unchanged",
    "first-quarter earnings rose on higher shipments",
    "it would close two older plants by the end of the year",
    "talks with its lenders were going well",
    "orders for the second half were running ahead of plan",
};

std::string Out;
const char *LineEnd = "\n";
// The section passed through a spreadsheet: tabs between its tables' columns.
bool Spreadsheet = false;

void EndLine() {
  Out += LineEnd;
}

void Add(const char *text) {
  Out += text;
}

// A volume with comma group separators, such as 12,300.
std::string Grouped(unsigned value) {
  std::string digits = std::to_string(value);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0)
      text += ',';
    text += digits[i];
  }
  return text;
}

std::string Date() {
  return std::to_string(1 + Random(12)) + "/" + std::to_string(1 + Random(28)) + "/93";
}

// A price given in sixteenths, written as a whole number and a reduced
// fraction: 837 is "52 5/16", 832 is "52".
std::string PriceText(unsigned sixteenths) {
  std::string text = std::to_string(sixteenths / 16);
  unsigned numerator = sixteenths % 16, denominator = 16;
  if (numerator == 0)
    return text;
  while (numerator % 2 == 0) {
    numerator /= 2;
    denominator /= 2;
  }
  return text + " " + std::to_string(numerator) + "/" + std::to_string(denominator);
}

std::string Price() {
  return PriceText(80 + Random(1900));
}

void Heading() {
  Add("NEW YORK (Evening Wire) -- CLOSING PRICES FOR ");
  Add(Date().c_str());
  EndLine();
  Add(Pick(Sections));
  EndLine();
  EndLine();
}

// A paragraph of wire prose, wrapped near 72 columns.
void Prose() {
  std::string text;
  uint32_t sentences = 3 + Random(6);
  for (uint32_t i = 0; i < sentences; ++i) {
    char sentence[256];
    switch (Random(5)) {
      case 0:
        snprintf(sentence, sizeof sentence, "%s %s %s to %s on volume of %s shares.",
                 Pick(Companies), Pick(Moves), Pick(Fractions), Price().c_str(),
                 Grouped(1000 + Random(900000)).c_str());
        break;
      case 1:
        snprintf(sentence, sizeof sentence,
                 "Traders said %s was bid at %s late in the session, %s "
                 "above the open.",
                 Pick(Companies), Price().c_str(), Pick(Fractions));
        break;
      case 2:
        snprintf(sentence, sizeof sentence,
                 "The %s group moved in %s trading; %u issues %s and %u were "
                 "unchanged.",
                 Pick(Sectors), Pick(Paces), 10 + Random(300), Pick(Moves), 5 + Random(100));
        break;
      case 3:
        snprintf(sentence, sizeof sentence, "%s said on %s that %s.", Pick(Companies),
                 Date().c_str(), Pick(News));
        break;
      default:
        snprintf(sentence, sizeof sentence,
                 "Volume on the exchange came to %s shares, against %s a day "
                 "earlier.",
                 Grouped(100000000 + Random(200000000)).c_str(),
                 Grouped(100000000 + Random(200000000)).c_str());
        break;
    }
    if (!text.empty())
      text += "  ";
    text += sentence;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start + 72;
    if (end >= text.size()) {
      end = text.size();
    } else {
      while (end > start && text[end] != ' ')
        --end;
    }
    Out.append(text, start, end - start);
    EndLine();
    start = end;
    while (start < text.size() && text[start] == ' ')
      ++start;
  }
  EndLine();
}

// How an issue's table is set: its lines' ticker, in narrow columns or in
// the wide ones of a full page, and its volumes.
struct Columns {
  std::string symbol;  // empty: the lines start with the date
  bool wide = false;
  bool active = false;  // volumes of seven to nine digits
};

// Wide columns: the ticker, the date and the volume each fill a field, and
// each price is set in one behind two blanks.
const size_t WideSymbol = 12, WideDate = 12, WideVolume = 16, WidePrice = 12;

void AddPadded(const std::string &text, size_t width) {
  Add(text.c_str());
  Out.append(text.size() < width ? width - text.size() : 0, ' ');
}

// One ticker line of an issue trading near `level` (in sixteenths): a
// quotation, or now and then a line that only looks like one.
void TickerLine(const Columns &columns, const std::string &date, unsigned level, bool quotation);

// A day's high, low and close for an issue trading near `level`.
void DayPrices(unsigned level, unsigned (&prices)[3]) {
  unsigned low = level - Random(24), high = level + Random(24);
  prices[0] = high;
  prices[1] = low;
  prices[2] = low + Random(high - low + 1);
}

// The same line as a spreadsheet writes its cells: a tab between each two.
void SpreadsheetLine(const Columns &columns, const std::string &date, unsigned level) {
  if (!columns.symbol.empty()) {
    Add(columns.symbol.c_str());
    Add("\t");
  }
  Add(date.c_str());
  unsigned prices[3];
  DayPrices(level, prices);
  Add("\t");
  Add(Grouped(columns.active ? 1000000 + Random(300000000) : 100 + Random(90000)).c_str());
  for (unsigned price : prices) {
    Add("\t");
    Add(PriceText(price).c_str());
  }
  EndLine();
}

void TickerLine(const Columns &columns, const std::string &date, unsigned level, bool quotation) {
  if (columns.wide) {
    AddPadded(columns.symbol, WideSymbol);
    AddPadded(date, WideDate);
  } else {
    if (!columns.symbol.empty()) {
      Add(columns.symbol.c_str());
      Add("  ");
    }
    Add(date.c_str());
  }
  unsigned prices[3];
  DayPrices(level, prices);
  switch (quotation ? 2 : Random(20)) {
    case 0:
      Add("  HALTED  -- news pending");
      break;
    case 1:  // the close is missing: not a quotation
      Add("  ");
      Add(Grouped(100 + Random(90000)).c_str());
      Add("  ");
      Add(PriceText(prices[0]).c_str());
      Add("  ");
      Add(PriceText(prices[1]).c_str());
      break;
    default: {
      std::string volume =
          Grouped(columns.active ? 1000000 + Random(300000000) : 100 + Random(90000));
      if (columns.wide) {
        Out.append(WideVolume - volume.size(), ' ');
      } else {
        Out.append(volume.size() < 7 ? 9 - volume.size() : 2, ' ');
      }
      Add(volume.c_str());
      for (int i = 0; i < 3; ++i) {
        std::string price = PriceText(prices[i]);
        Add("  ");
        if (i == 2) {
          Add(price.c_str());
        } else if (columns.wide) {
          AddPadded(price, WidePrice - 2);
        } else {
          AddPadded(price, 7);
        }
      }
      if (Random(10) == 0)
        Add("   ");
      break;
    }
  }
  EndLine();
}

// One issue's prices over consecutive days.
void Table() {
  Add(Pick(Companies));
  EndLine();
  Columns columns;
  if (Random(3) != 0) {
    columns.symbol = Random(8) == 0 ? Pick(AmpersandSymbols) : Pick(Symbols);
    unsigned words = Random(10);
    if (words == 0) {
      columns.symbol += std::string(" ") + Pick(IssueKinds) + " " + Pick(ShareClasses);
    } else if (words < 3) {
      columns.symbol += std::string(" ") + (Random(2) == 0 ? Pick(ShareClasses) : Pick(IssueKinds));
    }
    columns.wide = !Spreadsheet && Random(4) == 0;
  }
  columns.active = Random(8) == 0;
  if (Spreadsheet) {
    Add(columns.symbol.empty() ? "Date\tVolume\tHigh\tLow\tClose"
                               : "Symbol\tDate\tVolume\tHigh\tLow\tClose");
  } else if (columns.wide) {
    Add("Symbol      Date              Volume    High        Low         Close");
  } else {
    Add("Date       Volume  High     Low      Close");
  }
  EndLine();
  unsigned month = 1 + Random(12), day = 1 + Random(8);
  unsigned level = Random(30) == 0 ? 16000 + Random(140000) : 100 + Random(1900);
  unsigned rows = 5 + Random(16);
  for (unsigned i = 0; i < rows; ++i) {
    std::string date = std::to_string(month) + "/" + std::to_string(day + i) + "/93";
    if (Spreadsheet) {
      SpreadsheetLine(columns, date, level);
    } else {
      TickerLine(columns, date, level, false);
    }
    level += Random(17) - 8;
  }
  EndLine();
}

void Quotations() {
  unsigned level = 100 + Random(1900);
  for (int i = 0; i < 1000; ++i) {
    TickerLine(Columns(), Date(), level, true);
    level += Random(17) - 8;
    if (level < 100 || level > 2000)
      level = 1000;
  }
}

// The lines of `text` in an order of the generator's, each with its own
// ending; a last line without one gets none.
std::string Shuffled(const std::string &text) {
  std::vector<std::pair<size_t, size_t>> lines;
  for (size_t start = 0; start < text.size();) {
    size_t newline = text.find('\n', start);
    size_t end = newline == std::string::npos ? text.size() : newline + 1;
    lines.emplace_back(start, end - start);
    start = end;
  }
  for (size_t i = lines.size(); i > 1; --i) {
    std::swap(lines[i - 1], lines[Random(static_cast<uint32_t>(i))]);
  }
  std::string shuffled;
  shuffled.reserve(text.size());
  for (const auto &line : lines)
    shuffled.append(text, line.first, line.second);
  return shuffled;
}

bool Write(FILE *file, const std::string &text, const char *name) {
  if (fwrite(text.data(), 1, text.size(), file) != text.size()) {
    perror(name);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  const char *kind = argc == 4 ? argv[1] : "";
  bool realistic = strcmp(kind, "realistic") == 0;
  bool prose = strcmp(kind, "prose") == 0;
  bool shuffled = strcmp(kind, "shuffled") == 0;
  if (!realistic && !prose && !shuffled && strcmp(kind, "quotes") != 0) {
    fputs("usage: make_listing realistic|quotes|prose|shuffled SIZE-IN-MB FILE\n", stderr);
    return 2;
  }
  uint64_t size = strtoull(argv[2], nullptr, 10) * 1000000;
  FILE *file = fopen(argv[3], "wb");
  if (!file) {
    perror(argv[3]);
    return 1;
  }
  // The shuffled listing is made whole, then shuffled.
  std::string whole;
  uint64_t written = 0;
  while (written < size) {
    Out.clear();
    if (realistic || shuffled) {
      LineEnd = Random(3) == 0 ? "\r\n" : "\n";
      Spreadsheet = Random(6) == 0;
      Heading();
      uint32_t parts = 2 + Random(4);
      for (uint32_t i = 0; i < parts; ++i)
        Random(2) == 0 ? Prose() : Table();
    } else if (prose) {
      LineEnd = Random(3) == 0 ? "\r\n" : "\n";
      Heading();
      uint32_t parts = 2 + Random(4);
      for (uint32_t i = 0; i < parts; ++i)
        Prose();
    } else {
      Quotations();
    }
    if (Out.size() > size - written)
      Out.resize(size - written);
    if (shuffled) {
      whole += Out;
    } else if (!Write(file, Out, argv[3])) {
      return 1;
    }
    written += Out.size();
  }
  if (shuffled && !Write(file, Shuffled(whole), argv[3]))
    return 1;
  if (fclose(file) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
