// Lines in the shapes of real stock tables and bond listings, and what the
// engine makes of each, in every form: tickdec and Convert All Quotes alike.
// Where a price could be read as something other than what the line says,
// the line is left as it was read; the other lines convert, each quotation
// where it stood. The engine's, tickdec's and the editor's tests all read
// this one table.
#pragma once

#include <string>
#include <vector>

struct RealTableLine {
  const char *shape;
  std::string input;      // without its line end
  std::string converted;  // without its line end; empty: left as read
};

// "%10.2f"
inline std::string PriceField(const std::string &price) {
  return std::string(10 - price.size(), ' ') + price;
}

// "   %s  %s  %s"
inline std::string QuotationText(const std::string &high, const std::string &low,
                                 const std::string &close) {
  return "   " + PriceField(high) + "  " + PriceField(low) + "  " + PriceField(close);
}

inline std::vector<RealTableLine> RealTableLines() {
  const std::string bare = QuotationText("52.00", "51.00", "50.00");
  const std::string worked = QuotationText("52.25", "51.75", "52.00");
  return {
      // A price could be misread: left as it was.
      // clang-format off
      {"a net change after a blank, minus", "IBM  5/12/93  1,200  101 1/2  99 7/8  100 -1/8", ""},
      {"a net change after a blank, plus", "5/12/93  12,300  52 1/4  51 3/4  52 +3/8", ""},
      {"a net change against the close", "5/12/93  12,300  52 1/4  51 3/4  52+3/8", ""},
      {"a net change in a column of its own", "5/12/93  12,300  52 1/4  51 3/4  52  -3/8", ""},
      {"a minus with blanks on both sides", "5/12/93  12,300  52 1/4  51 3/4  52 - 1/8", ""},
      {"thirty-seconds with a plus", "5/12/93  12,300  99-16+  99-08  99-12", ""},
      {"thirty-seconds", "5/12/93  12,300  99-16  99-08  99-12", ""},
      {"fraction signs in UTF-8", "5/12/93  12,300  52\xc2\xbc  51\xc2\xbe  52", ""},
      {"fraction signs in UTF-8 after a blank", "5/12/93  12,300  52 \xc2\xbd  51 \xc2\xbe  52", ""},
      {"a fraction sign after the close", "5/12/93  12,300  52 1/4  51 3/4  52 \xc2\xbd", ""},
      {"a fraction sign after a price with a fraction",
       "5/12/93  12,300  52 1/4 \xc2\xbd  51 3/4  52", ""},
      {"fraction signs in Latin-1", "5/12/93  12,300  52\xbc  51\xbe  52", ""},
      {"fraction signs in Latin-1 after a blank", "5/12/93  12,300  52 \xbd  51 \xbe  52", ""},
      {"a period in a price", "5/12/93  12,300  52.5  51 3/4  52", ""},
      {"a star against the close", "5/12/93  12,300  52 1/4  51 3/4  52*", ""},
      {"a semicolon against the close", "5/12/93  12,300  52 1/4  51 3/4  41;", ""},
      {"a line already converted", "5/12/93  12,300" + worked, ""},
      {"a period against a fraction", "5/12/93 12,300 52 1/4.5 51 52", ""},
      {"a star against a fraction", "5/12/93 12,300 52 1/4* 51 52", ""},
      {"a fraction sign against a fraction", "5/12/93 12,300 52 1/4\xc2\xbd 51 52", ""},
      {"a net change of whole numbers after a bare close", "5/12/93 12,300 52 51 50 -1", ""},
      {"a plus change of whole numbers after a bare close", "5/12/93 12,300 52 51 50 +1", ""},
      {"a minus apart from a whole change", "5/12/93 12,300 52 51 50 - 1", ""},
      {"a minus against a later price", "5/12/93 12,300 52 -51 50", ""},
      {"a minus against a price after a fraction", "5/12/93 12,300 52 1/4 -51 50", ""},
      {"a point against a later price", "5/12/93 12,300 52 1/4 51 .5", ""},
      {"a comma between a fraction and a number", "5/12/93 12,300 52 1/4,5 51 52", ""},
      {"a minus against the first price", "5/12/93 12,300 -52 51 50", ""},
      {"a plus against the first price", "5/12/93 12,300 +52 1/4 51 50", ""},
      {"a point against the first price", "5/12/93 12,300 .52 51 50", ""},
      // Each quotation where it stood.
      {"a date and volume after a bare close",
       "5/12/93 12,300 52 51 50 5/13/93 9,750 53 52 51",
       "5/12/93 12,300" + bare + "    5/13/93 9,750" + QuotationText("53.00", "52.00", "51.00")},
      {"a date after a bare close", "5/12/93 12,300 52 51 50 5/13/93 - 9,750 53 52 51",
       "5/12/93 12,300" + bare + "    5/13/93 - 9,750" +
           QuotationText("53.00", "52.00", "51.00")},
      {"a date alone after a bare close", "5/12/93 12,300 52 51 50 5/13/93 closed",
       "5/12/93 12,300" + bare + "    5/13/93 closed"},
      {"a number after a bare close", "5/12/93  12,300  52 1/4  51 3/4  52  12",
       "5/12/93  12,300" + worked + " 12"},
      // What stays as it was.
      {"a word after a bare close", "XYZ  5/12/93 12,300 52 51 50 XYZ",
       "XYZ  5/12/93 12,300" + bare + "XYZ"},
      {"the worked example", "5/12/93  12,300  52 1/4  51 3/4  52", "5/12/93  12,300" + worked},
      {"hyphens joining the fractions", "5/12/93  12,300  52-1/8  51-3/4  52",
       "5/12/93  12,300  -  -" + QuotationText("52.13", "51.75", "52.00")},
      {"commas after the prices", "5/12/93 12,300 52, 51, 50", "5/12/93 12,300 , ," + bare},
      {"a dash between date and volume", "5/12/93 - 1,000 1 2 3",
       "5/12/93 - 1,000" + QuotationText("1.00", "2.00", "3.00")},
      {"a dash between volume and the first price", "5/12/93 1,000 - 1 2 3",
       "5/12/93 1,000 -" + QuotationText("1.00", "2.00", "3.00")},
      {"tabs between the prices", "5/12/93\t12,300\t52 1/4\t51 3/4\t52",
       "5/12/93\t12,300\t \t \t" + worked},
      {"a mark after a blank", "5/12/93 12,300 52 51 50 *", "5/12/93 12,300    *" + bare},
      {"a comma after a fraction", "5/12/93 12,300 52 1/4, 51, 52 1/2",
       "5/12/93 12,300  , ," + QuotationText("52.25", "51.00", "52.50")},
      {"a tab before a number after a bare close", "5/12/93 12,300 52 51 50\t12",
       "5/12/93 12,300   \t" + bare + " 12"},
      {"a mark after a blank before a later price", "5/12/93 12,300 52 * 51 50",
       "5/12/93 12,300  *" + bare},
      {"a word after a close with a fraction", "5/12/93 12,300 52 1/16 51 3/16 52 7/8 x",
       "5/12/93 12,300" + QuotationText("52.06", "51.19", "52.88") + " x"},
      // clang-format on
  };
}
