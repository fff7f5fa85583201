// The line loop: runs of quotation lines and of lines without a slash go
// over a run at a time; each other piece of the input is screened,
// converted when it may hold a quotation, and written converted or as read.
// The engine reads the piece where it lies in the input and writes its
// result straight into the output buffer.
#include "engine.h"
#include "tickdec.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void FailForMemory() {
  fprintf(stderr, "Error: %s\n", strerror(ENOMEM));
  _exit(1);
}

}  // namespace

OutputBuffer::OutputBuffer(size_t capacity)
    : data_(static_cast<char *>(malloc(capacity))), capacity_(capacity) {
  if (!data_)
    FailForMemory();
}

OutputBuffer::~OutputBuffer() {
  free(data_);
}

void OutputBuffer::WriteOut() {
  WriteAll(data_, length_);
  length_ = 0;
}

void OutputBuffer::MakeRoom() {
  WriteOut();
}

namespace {

// The converted text that records are made from, put aside: room for runs
// of quotation lines.
const size_t RECORDS_SCRATCH = 64 << 10;

// One piece as ReadLine finds it in the input.
struct Piece {
  size_t bytes;       // bytes it takes in the input; 0: more input is needed
  size_t characters;  // its length, a CR LF pair counting as one newline
  bool newline;       // it ends in a newline (LF or CR LF)
  bool crLf;          // that newline was a CR LF pair
};

// Finds the piece at `at` in the text: up to and including the first
// newline, at most LINE_LIMIT characters. A piece that more input could
// still change is not taken unless `wholeText` says no more comes (see
// ConvertPieces).
Piece ReadLine(ClassifiedText &classified, size_t at, bool wholeText) {
  const char *text = classified.Text() + at;
  size_t available = classified.Size() - at;
  size_t window = available < PIECE_BYTES_LIMIT ? available : PIECE_BYTES_LIMIT;
  classified.Reach(at, window);
  size_t before = classified.Next(ClassifiedText::NEWLINE, at, window) - at;
  if (before < window) {
    bool pair = before > 0 && text[before - 1] == '\r';
    size_t characters = pair ? before : before + 1;
    if (characters <= LINE_LIMIT)
      return {before + 1, characters, true, pair};
  }
  if (available < PIECE_BYTES_LIMIT && !wholeText)
    return {0, 0, false, false};
  size_t taken = available < LINE_LIMIT ? available : LINE_LIMIT;
  return {taken, taken, false, false};
}

// Whether the piece holds a NUL. It is looked for only in the pieces
// screened one at a time: the runs go over as read (or as records) whatever
// they hold.
bool HoldsNul(const char *start, const Piece &piece) {
  return memchr(start, '\0', piece.bytes) != nullptr;
}

void AppendNewline(OutputBuffer &output, bool crLf) {
  if (crLf)
    output.Append("\r\n", 2);
  else
    output.Append("\n", 1);
}

// A piece, or the part of it kept, written as it was read, `readable` bytes
// of the input lying at `text`. Most pieces are short and go over as one
// block.
void AppendAsRead(const char *text, size_t bytes, size_t readable, OutputBuffer &output) {
  if (bytes <= OutputBuffer::SHORT_COPY && readable >= OutputBuffer::SHORT_COPY) {
    output.AppendShort(text, bytes);
  } else {
    output.Append(text, bytes);
  }
}

// The input's last line, without a newline: the engine sees it with one, as
// the editor's lines are seen, and a converted quotation is written without
// it. Any other outcome writes the line as read. Returns whether it was
// converted.
bool ConvertLastLine(const char *text, size_t length, OutputBuffer &output) {
  char line[LINE_LIMIT + 1];
  memcpy(line, text, length);
  line[length] = '\n';
  size_t resultLength;
  if (ConvertLineOfLength(line, length + 1, output.End(), &resultLength) == 1) {
    if (resultLength > 0 && output.End()[resultLength - 1] == '\n')
      --resultLength;
    output.Advance(resultLength);
    return true;
  }
  output.Append(text, length);
  return false;
}

// How ConvertPiece dealt with a piece.
enum PieceWay {
  // clang-format off
  PIECE_SCREENED,  // written as the screen decided
  PIECE_PARSED,    // run through the parser, and written as read or rebuilt
  PIECE_CONVERTED, // run through the parser, which converted a quotation
  PIECE_LEFT,      // left alone: it needs the parser, which was not asked for
  // clang-format on
};

// The piece at `at` of the classified `text`, through the screen and, when
// `parse` says so, the parser. The output has room for it: the loop kept it
// behind the run of quotation lines before it.
PieceWay ConvertPiece(char *text, const ClassifiedText &classified, size_t at, const Piece &piece,
                      bool nul, bool parse, OutputBuffer &output) {
  size_t contentLength = piece.characters - piece.newline;
  size_t kept;
  switch (ScreenPieceAt(classified, at, contentLength, piece.newline, nul, &kept)) {
    case PIECE_WRITTEN_AS_READ:
      AppendAsRead(text, piece.bytes, classified.Size() - at, output);
      return PIECE_SCREENED;
    case PIECE_TIDIED:
      // Most pieces have no blanks to drop: their newline is the one read.
      if (kept == contentLength) {
        AppendAsRead(text, piece.bytes, classified.Size() - at, output);
        return PIECE_SCREENED;
      }
      AppendAsRead(text, kept, classified.Size() - at, output);
      AppendNewline(output, piece.crLf);
      return PIECE_SCREENED;
    case PIECE_NEEDS_PARSER:
      break;
  }
  if (!parse)
    return PIECE_LEFT;
  if (!piece.newline)
    return ConvertLastLine(text, contentLength, output) ? PIECE_CONVERTED : PIECE_PARSED;
  // The engine sees a CR LF pair as the one newline it stands for.
  char *newline = text + contentLength;
  if (piece.crLf)
    *newline = '\n';
  size_t resultLength;
  int16_t status = ConvertLineOfLength(text, piece.characters, output.End(), &resultLength);
  if (piece.crLf)
    *newline = '\r';
  if (status < 0) {
    AppendAsRead(text, piece.bytes, classified.Size() - at, output);
    return PIECE_PARSED;
  }
  if (piece.crLf && resultLength > 0 && output.End()[resultLength - 1] == '\n') {
    output.End()[resultLength - 1] = '\r';
    output.End()[resultLength] = '\n';
    ++resultLength;
  }
  output.Advance(resultLength);
  return status == 1 ? PIECE_CONVERTED : PIECE_PARSED;
}

// The characters from `at` that a run of prose lines may be found in, made
// readable: at least a piece's, unless the text ends before.
size_t ReadableRun(ClassifiedText &classified, size_t at, size_t size) {
  size_t available = size - at;
  classified.Reach(at, available < PIECE_BYTES_LIMIT ? available : PIECE_BYTES_LIMIT);
  return classified.ReadableFrom(at);
}

// Writes records through `write` at the output's end, up to the end of its
// room, of which `write` takes ROW_ROOM bytes for each; through a buffer of
// its own, for one, when the output (a small block's) has less room than
// a record may take.
template <class WriteRecordsAt>
void WriteRows(OutputBuffer &output, WriteRecordsAt write) {
  output.MakeRoomFor(ROW_ROOM);
  if (output.Room() >= ROW_ROOM) {
    char *written = write(output.End(), output.End() + output.Room());
    output.Advance(static_cast<size_t>(written - output.End()));
    return;
  }
  char row[ROW_ROOM];
  char *written = write(row, row + ROW_ROOM);
  output.AppendAll(row, static_cast<size_t>(written - row));
}

// A run of quotation lines has its records written from the rows the
// one-pass path read it in, when the rows still hold it after the run. The
// run is given room for no more output than the input the rows have left
// (made at least PLAIN_RUN_READABLE characters first): the prices widen
// most lines of a listing to more than they were, so the run mostly ends
// within the rows. One that does not has its records written from the text
// classified again.
const size_t PLAIN_RUN_MARGIN = 2 * PLAIN_LINE_REACH;
const size_t PLAIN_RUN_READABLE = 2 * LINE_CAPACITY + PLAIN_RUN_MARGIN;

// The room for the output of a run of quotation lines from `at`, at most
// `most`.
size_t PlainRunRoom(ClassifiedText &classified, size_t at, size_t most) {
  size_t rest = classified.Size() - at;
  classified.Reach(at, rest < PLAIN_RUN_READABLE ? rest : PLAIN_RUN_READABLE);
  size_t readable = classified.ReadableFrom(at);
  // Rows that reach the text's end stay as they are.
  if (readable >= rest)
    return most;
  size_t room = readable - PLAIN_RUN_MARGIN;
  return room < most ? room : most;
}

// Where the rows reach to: the one-pass path moved them on when it changes.
size_t RowsEnd(const ClassifiedText &classified, size_t at) {
  return at + classified.ReadableFrom(at);
}

// The records of the lines of `lines` from `at` on, `bytes` of them, that
// the one-pass path converted: each holds one quotation of its shapes.
// `lines` is the line loop's classified text, when the one-pass path read
// the lines in the rows it has now, or the text classified again.
void RecordPlainLines(ClassifiedText &lines, size_t at, size_t bytes, RecordRun &run,
                      OutputBuffer &output) {
  size_t end = at + bytes;
  LineNumber line(run.nextLine);
  while (at < end) {
    WriteRows(output, [&](char *out, const char *outEnd) {
      return WriteRecordsOfPlainLines(out, outEnd, run.records->Settings(), run.records->Dates(),
                                      line, lines, &at, end);
    });
  }
  run.nextLine = line.Value();
}

// The records of the quotations in the pieces, instead of their text. The
// pieces go the ways of ConvertPieces, their text put aside: runs of
// quotation lines through the one-pass path, the rest through the screen
// and, where it may hold a quotation, the parser, whose quotations are
// taken from its sink. Records as fields (run.taken) come from the parser
// alone.
size_t RecordPieces(char *text, size_t size, bool wholeText, OutputBuffer &output, RecordRun &run) {
  ClassifiedText classified(text, size);
  ClassifiedText plainLines(text, size);
  OutputBuffer converted(RECORDS_SCRATCH);
  SetQuotationSink(run.records);
  size_t consumed = 0;
  bool screenFirst = false;
  while (consumed < size) {
    converted.Clear();
    if (!screenFirst && !run.taken) {
      size_t written;
      bool refused;
      size_t room = PlainRunRoom(classified, consumed, converted.Room() - OutputBuffer::PIECE_ROOM);
      size_t rowsEnd = RowsEnd(classified, consumed);
      size_t taken =
          ConvertQuotationsAt(classified, consumed, converted.End(), room, &written, &refused);
      bool sameRows = RowsEnd(classified, consumed) == rowsEnd;
      RecordPlainLines(sameRows ? classified : plainLines, consumed, taken, run, output);
      consumed += taken;
      if (!refused)
        continue;
      if (consumed == size)
        break;
      converted.Clear();
    }
    // Lines without a slash hold no quotation: they are only counted.
    bool parserNext;
    size_t prose =
        ProseLinesAt(classified, consumed, ReadableRun(classified, consumed, size), &parserNext);
    if (prose > 0) {
      run.nextLine += classified.Count(ClassifiedText::NEWLINE, consumed, prose);
      consumed += prose;
      screenFirst = !parserNext;
      continue;
    }
    Piece piece = ReadLine(classified, consumed, wholeText);
    if (piece.bytes == 0)
      break;
    char *start = text + consumed;
    bool nul = HoldsNul(start, piece);
    run.records->Clear();
    PieceWay way =
        ConvertPiece(start, classified, consumed, piece, nul, !screenFirst || run.taken, converted);
    screenFirst = way == PIECE_SCREENED;
    if (way == PIECE_LEFT)
      continue;
    if (way == PIECE_CONVERTED) {
      if (run.taken) {
        run.records->AppendRecords(run.nextLine, *run.taken);
      } else {
        for (size_t i = 0; i < run.records->Count(); ++i)
          WriteRows(output, [&](char *at, const char *) {
            return run.records->Write(i, run.nextLine, at);
          });
      }
    }
    consumed += piece.bytes;
    if (piece.newline)
      ++run.nextLine;
  }
  SetQuotationSink(nullptr);
  return consumed;
}

}  // namespace

// One copy for both callers: a copy for each would call the engine's run of
// quotation lines from two places, and the run would then not be inlined
// into the loop (callgrind: about 60 instructions more a line of the
// realistic listing). g++ makes such copies and takes an attribute against
// them; clang makes none here and knows no such attribute.
#if defined(__clang__)
#define ONE_COPY_FOR_EVERY_CALLER
#else
#define ONE_COPY_FOR_EVERY_CALLER [[gnu::noclone]]
#endif
ONE_COPY_FOR_EVERY_CALLER size_t ConvertPieces(char *text, size_t size, bool wholeText,
                                               OutputBuffer &output, RecordRun *records) {
  if (records)
    return RecordPieces(text, size, wholeText, output, *records);
  ClassifiedText classified(text, size);
  size_t consumed = 0;
  // After a piece the screen wrote, the next is most likely prose too: the
  // screen looks at it first, and only a piece it cannot settle (every
  // quotation line is one) is tried as the start of a run of quotations.
  bool screenFirst = false;
  while (consumed < size) {
    output.MakeRoomForRun();
    if (!screenFirst) {
      // Most lines of a listing are quotations of a few shapes, converted a
      // run of them at a time where they lie; none of them holds a NUL.
      size_t written;
      bool refused;
      consumed += ConvertQuotationsAt(classified, consumed, output.End(),
                                      output.Room() - OutputBuffer::PIECE_ROOM, &written, &refused);
      output.Advance(written);
      if (!refused)
        continue;
      if (consumed == size)
        break;
    }
    // Lines without a slash mostly go over as read, a run of them at once.
    size_t readable = ReadableRun(classified, consumed, size);
    size_t room = output.Room() - OutputBuffer::PIECE_ROOM;
    bool parserNext;
    size_t prose =
        ProseLinesAt(classified, consumed, readable < room ? readable : room, &parserNext);
    if (prose > 0) {
      output.Append(text + consumed, prose);
      consumed += prose;
      // A line the screen already sent to the parser is most likely a
      // quotation: the one-pass path tries it before it is screened again.
      screenFirst = !parserNext;
      continue;
    }
    char *start = text + consumed;
    Piece piece = ReadLine(classified, consumed, wholeText);
    if (piece.bytes == 0)
      break;
    bool nul = HoldsNul(start, piece);
    PieceWay way = ConvertPiece(start, classified, consumed, piece, nul, !screenFirst, output);
    screenFirst = way == PIECE_SCREENED;
    if (way == PIECE_LEFT)
      continue;
    consumed += piece.bytes;
  }
  return consumed;
}
