// The block's classes as bits: every window and every search for a newline
// holds each character's class from the class table, at every place of a
// text of all 256 byte values, across the stretches that are classified at
// a time, and up to the text's end. Built a second time without SSE2, so
// that the plain code is held to the same bits.
#include "character_classes.h"
#include "engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace {

// Bytes of every value, newlines, blanks and digits more often, as in text.
std::string MixedText(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  const char common[] = " \n0123456789/,aZ&\t";
  std::string text(size, '\0');
  for (char &c : text) {
    c = random() % 3 == 0 ? static_cast<char>(random() % 256)
                          : common[random() % (sizeof common - 1)];
  }
  return text;
}

// Each row of a window and the characters it marks: those of a class of
// the table, or the tab.
template <CharClass of>
bool OfClass(unsigned char c) {
  return ClassOf(c) == of;
}
bool IsTab(unsigned char c) {
  return c == '\t';
}

const struct {
  const char *name;
  uint64_t ClassifiedText::Window::*bits;
  bool (*marks)(unsigned char);
} ROWS[] = {
    {"blank", &ClassifiedText::Window::blank, OfClass<C_BLANK>},
    {"digit", &ClassifiedText::Window::digit, OfClass<C_DIGIT>},
    {"slash", &ClassifiedText::Window::slash, OfClass<C_SLASH>},
    {"comma", &ClassifiedText::Window::comma, OfClass<C_COMMA>},
    {"letter", &ClassifiedText::Window::letter, OfClass<C_LETTER>},
    {"newline", &ClassifiedText::Window::newline, OfClass<C_NEWLINE>},
    {"ampersand", &ClassifiedText::Window::ampersand, OfClass<C_AMPERSAND>},
    {"tab", &ClassifiedText::Window::tab, IsTab},
};

// Windows taken at each place in turn, as the line loop takes them.
TEST(ClassifiedTextTest, WindowsHoldEachCharactersClass) {
  for (size_t size : {size_t(1), size_t(15), size_t(100), 3 * ClassifiedText::STRETCH + 7}) {
    std::string text = MixedText(size, static_cast<unsigned>(size));
    ClassifiedText classified(text.data(), text.size());
    int failures = 0;
    for (size_t at = 0; at < size && failures < 5; ++at) {
      classified.Reach(at, 64);
      ClassifiedText::Window window = classified.At(at);
      for (const auto &row : ROWS) {
        uint64_t expected = 0;
        size_t reach = std::min(ClassifiedText::WINDOW_REACH, size - at);
        for (size_t i = 0; i < reach; ++i) {
          expected |= row.marks(static_cast<unsigned char>(text[at + i])) ? uint64_t{1} << i : 0;
        }
        uint64_t inReach = reach == 64 ? ~uint64_t{0} : (uint64_t{1} << reach) - 1;
        uint64_t bits = window.*row.bits;
        if ((bits & inReach) != expected || (at + reach == size && (bits & ~inReach) != 0)) {
          ADD_FAILURE() << "size " << size << ", at " << at << ", row " << row.name;
          ++failures;
        }
      }
    }
  }
}

// A window read where it lies in the rows: from bit WideShift(at) on the
// window at `at`, and below it the characters before `at` in its word,
// which the quotation path counts as gaps.
TEST(ClassifiedTextTest, AlignedWindowsHoldTheCharactersOfTheirWord) {
  size_t size = 3 * ClassifiedText::STRETCH + 7;
  std::string text = MixedText(size, 11);
  ClassifiedText classified(text.data(), text.size());
  int failures = 0;
  for (size_t at = 0; at < size && failures < 5; ++at) {
    classified.Reach(at, 64);
    ClassifiedText::Window aligned = classified.AlignedAt(at);
    unsigned shift = classified.WideShift(at);
    for (const auto &row : ROWS) {
      uint64_t expected = 0;
      size_t reach = std::min(ClassifiedText::WINDOW_REACH, size - at);
      for (size_t i = 0; i < shift + reach; ++i) {
        unsigned char c = static_cast<unsigned char>(text[at - shift + i]);
        expected |= row.marks(c) ? uint64_t{1} << i : 0;
      }
      uint64_t inReach = shift + reach == 64 ? ~uint64_t{0} : (uint64_t{1} << (shift + reach)) - 1;
      if ((aligned.*row.bits & inReach) != expected) {
        ADD_FAILURE() << "at " << at << ", row " << row.name;
        ++failures;
      }
    }
  }
}

// Searches of every length up to a piece's, for the rows that are searched.
TEST(ClassifiedTextTest, NextIsTheFirstOfTheClassWithinTheLength) {
  std::string text = MixedText(3 * ClassifiedText::STRETCH + 300, 5);
  const struct {
    ClassifiedText::Class row;
    char character;
  } rows[] = {
      {ClassifiedText::NEWLINE, '\n'}, {ClassifiedText::SLASH, '/'}, {ClassifiedText::COMMA, ','}};
  for (const auto &row : rows) {
    ClassifiedText classified(text.data(), text.size());
    for (size_t at = 0; at < text.size(); at += 7) {
      size_t length = std::min<size_t>(at % 513, text.size() - at);
      classified.Reach(at, length);
      const void *found = memchr(text.data() + at, row.character, length);
      size_t expected =
          found ? static_cast<size_t>(static_cast<const char *>(found) - text.data()) : at + length;
      ASSERT_EQ(classified.Next(row.row, at, length), expected)
          << "class " << row.row << ", at " << at << ", length " << length;
    }
  }
}

// Counts over every length up to a piece's and past a stretch's end.
TEST(ClassifiedTextTest, CountIsTheNumberOfTheClassWithinTheLength) {
  std::string text = MixedText(3 * ClassifiedText::STRETCH + 300, 5);
  ClassifiedText classified(text.data(), text.size());
  for (size_t at = 0; at < text.size(); at += 7) {
    size_t length = std::min<size_t>(at % 513, text.size() - at);
    classified.Reach(at, length);
    size_t expected =
        static_cast<size_t>(std::count(text.begin() + static_cast<ptrdiff_t>(at),
                                       text.begin() + static_cast<ptrdiff_t>(at + length), '\n'));
    ASSERT_EQ(classified.Count(ClassifiedText::NEWLINE, at, length), expected)
        << "at " << at << ", length " << length;
  }
}

}  // namespace
