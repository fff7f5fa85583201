// The Python module decimon: tickdec's conversion and its records of
// quotations, through the same engine and line loop, so that a program
// gets what tickdec writes. The GIL is let go while text is converted.
#include "quotation_records.h"
#include "tickdec.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace py = pybind11;

// A line the parser gives up on is written as read, as tickdec writes it:
// there is nothing to report.
void ReportParseError(const char *) {}

size_t ThreadBlockSize() {
  return DEFAULT_BLOCK_SIZE;
}

namespace {

// convert_file's output: the file being written and the first error in
// writing it, after which nothing more is written.
int OutputFile = -1;
int WriteError = 0;
// The threads keep their state in the program's globals: one file is
// converted at a time.
std::mutex FileConversion;

}  // namespace

void WriteAll(const char *text, size_t length) {
  while (length > 0 && WriteError == 0) {
    ssize_t put = write(OutputFile, text, length);
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0) {
      WriteError = errno;
      return;
    }
    text += put;
    length -= static_cast<size_t>(put);
  }
}

// Called after the threads have ended: the error goes to Python.
void FailReading(int error) {
  throw std::system_error(error, std::generic_category(), "reading");
}

namespace {

// Converted text gathered in memory.
class TextOutput : public OutputBuffer {
 public:
  TextOutput() : OutputBuffer(BUFFER) {}
  std::string Take() {
    MakeRoom();
    return std::move(text_);
  }

 protected:
  void MakeRoom() override {
    text_.append(Data(), Length());
    Clear();
  }

 private:
  static const size_t BUFFER = 1 << 17;
  std::string text_;
};

// The engine's classification reads whole words and blocks near the
// text's end; the copy it converts has this much room behind it.
const size_t TEXT_PADDING = 4096;

// Text from Python: bytes as they are, a str as UTF-8 (a lone surrogate
// from "surrogateescape" as the byte it stands for).
std::string BytesOf(const py::handle &text) {
  if (py::isinstance<py::bytes>(text))
    return text.cast<std::string>();
  if (py::isinstance<py::str>(text)) {
    py::object encoded = text.attr("encode")("utf-8", "surrogateescape");
    return encoded.cast<std::string>();
  }
  throw py::type_error("decimon: the text must be str or bytes");
}

py::object TextLike(const py::handle &original, const std::string &bytes) {
  py::bytes result(bytes);
  if (py::isinstance<py::bytes>(original))
    return std::move(result);
  return result.attr("decode")("utf-8", "surrogateescape");
}

py::str StrOf(const std::string &bytes) {
  return py::bytes(bytes).attr("decode")("utf-8", "surrogateescape");
}

// Converts `bytes` as tickdec converts an input of them: up to a Ctrl+Z,
// with records when `run` is given. Runs without the GIL.
std::string Convert(const std::string &bytes, RecordRun *run, const std::string &header) {
  size_t size = bytes.find('\x1a');
  if (size == std::string::npos)
    size = bytes.size();
  std::vector<char> text(size + TEXT_PADDING, '\0');
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size), text.begin());
  TextOutput output;
  output.AppendAll(header.data(), header.size());
  ConvertPieces(text.data(), size, true, output, run);
  return output.Take();
}

// The settings of the records, as the keyword arguments give them.
RecordSettings SettingsOf(const std::string &format, const py::object &decimals, int century) {
  RecordSettings settings;
  if (format == "csv") {
    settings.format = RECORDS_CSV;
  } else if (format == "jsonl") {
    settings.format = RECORDS_JSONL;
  } else if (format != "text") {
    throw py::value_error("decimon: format is \"text\", \"csv\" or \"jsonl\", not \"" + format +
                          "\"");
  }
  if (!decimals.is_none()) {
    int places = decimals.cast<int>();
    if (places < 0 || places > RecordSettings::MOST_DECIMALS)
      throw py::value_error("decimon: decimals is a number of places from 0 to 30");
    settings.decimals = places;
  }
  if (century < 1 || century > RecordSettings::MOST_CENTURY)
    throw py::value_error("decimon: century is the hundreds of a year from 1 to 99");
  settings.century = century;
  return settings;
}

py::object ConvertText(const py::handle &text, const std::string &format,
                       const py::object &decimals, int century) {
  RecordSettings settings = SettingsOf(format, decimals, century);
  std::string bytes = BytesOf(text);
  std::string result;
  {
    py::gil_scoped_release released;
    LineRecords records(settings);
    RecordRun run = {&records, 1};
    result = format == "text" ? Convert(bytes, nullptr, "")
                              : Convert(bytes, &run, LineRecords::Header(settings));
  }
  return TextLike(text, result);
}

py::object ConvertOneLine(const py::handle &line) {
  std::string bytes = BytesOf(line);
  size_t newline = bytes.find('\n');
  if (newline != std::string::npos && newline + 1 != bytes.size())
    throw py::value_error("decimon: convert_line takes one line; use convert for more");
  return ConvertText(line, "text", py::none(), RecordSettings::DEFAULT_CENTURY);
}

py::list Quotations(const py::handle &text, const py::object &decimals, int century) {
  RecordSettings settings = SettingsOf("text", decimals, century);
  std::string bytes = BytesOf(text);
  std::vector<LineRecords::Record> taken;
  {
    py::gil_scoped_release released;
    LineRecords records(settings);
    RecordRun run = {&records, 1, &taken};
    Convert(bytes, &run, "");
  }
  py::module_ module = py::module_::import("decimon");
  py::object quotation = module.attr("Quotation");
  py::object decimal = py::module_::import("decimal").attr("Decimal");
  py::list result;
  for (const LineRecords::Record &record : taken) {
    result.append(quotation(record.line, StrOf(record.label), StrOf(record.date),
                            StrOf(record.isoDate), StrOf(record.volume), decimal(record.high),
                            decimal(record.low), decimal(record.close)));
  }
  return result;
}

// The threads tickdec takes when not told: the CPUs it may run on, at
// most 8.
int DefaultThreads() {
  const int most = 8;
  cpu_set_t usable;
  int count = 1;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0)
    count = CPU_COUNT(&usable);
  return count < most ? count : most;
}

[[noreturn]] void FailForFile(int error, const std::string &name) {
  errno = error;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
  throw py::error_already_set();
}

// Converts the file `source` into `destination` on the engine's threads.
// The output goes to a new file beside the destination, which takes its
// place only when all of it was written: a failure leaves the old file.
void ConvertFile(const std::string &source, const std::string &destination,
                 const std::string &format, const py::object &decimals, int century,
                 const py::object &threads) {
  RecordSettings settings = SettingsOf(format, decimals, century);
  int workers = threads.is_none() ? DefaultThreads() : threads.cast<int>();
  if (workers < 1 || workers > 64)
    throw py::value_error("decimon: threads is a number from 1 to 64");
  std::string header = format == "text" ? "" : LineRecords::Header(settings);
  std::string partial = destination + ".XXXXXX";
  int error = 0;
  const char *failedName = nullptr;
  bool started = true;
  {
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> one(FileConversion);
    int input = open(source.c_str(), O_RDONLY);
    struct stat status;
    if (input < 0 || fstat(input, &status) != 0 || S_ISDIR(status.st_mode)) {
      error = input < 0 ? errno : EISDIR;
      failedName = source.c_str();
    } else {
      OutputFile = mkstemp(&partial[0]);
      if (OutputFile < 0) {
        error = errno;
        failedName = destination.c_str();
      }
    }
    if (failedName == nullptr) {
      struct stat old;
      mode_t mode = stat(destination.c_str(), &old) == 0 ? old.st_mode : status.st_mode;
      fchmod(OutputFile, mode & 0666);
      WriteError = 0;
      WriteAll(header.data(), header.size());
      try {
        // Nothing read yet: no bytes carried, from a place that can be read.
        const char nothingCarried = '\0';
        started = ConvertOnThreads(input, workers, ThreadBlockSize(), &nothingCarried, 0,
                                   format == "text" ? nullptr : &settings, 1);
      } catch (const std::system_error &reading) {
        error = reading.code().value();
        failedName = source.c_str();
      }
      if (failedName == nullptr && WriteError == 0 && close(OutputFile) != 0)
        WriteError = errno;
      else
        close(OutputFile);
      if (failedName == nullptr && WriteError != 0) {
        error = WriteError;
        failedName = destination.c_str();
      }
      if (failedName == nullptr && started && rename(partial.c_str(), destination.c_str()) != 0) {
        error = errno;
        failedName = destination.c_str();
      }
      if (failedName != nullptr || !started)
        unlink(partial.c_str());
    }
    if (input >= 0)
      close(input);
  }
  if (failedName != nullptr)
    FailForFile(error, failedName);
  if (!started)
    throw std::runtime_error("decimon: the threads could not be started");
}

}  // namespace

PYBIND11_MODULE(decimon, module) {
  module.doc() =
      "Securities quotations written with fractions (52 1/4) as decimals "
      "(52.25), as tickdec converts them, and the quotations as records.";
  py::object namedtuple = py::module_::import("collections").attr("namedtuple");
  py::list fields;
  for (size_t i = 0; i < RECORD_FIELD_COUNT; ++i)
    fields.append(RecordFields[i]);
  module.attr("Quotation") = namedtuple("Quotation", fields);
  module.def("convert", &ConvertText, py::arg("text"), py::kw_only(), py::arg("format") = "text",
             py::arg("decimals") = py::none(), py::arg("century") = RecordSettings::DEFAULT_CENTURY,
             "What tickdec writes for the text (str or bytes, and the same type back); "
             "format \"csv\" or \"jsonl\" gives what tickdec --csv or --jsonl writes.");
  module.def("convert_line", &ConvertOneLine, py::arg("line"),
             "What tickdec writes for one line (str or bytes).");
  module.def("quotations", &Quotations, py::arg("text"), py::kw_only(),
             py::arg("decimals") = py::none(), py::arg("century") = RecordSettings::DEFAULT_CENTURY,
             "The quotations tickdec converts in the text, as Quotation named tuples: "
             "line (int), label, date, iso_date and volume (str), and the prices "
             "high, low, close as decimal.Decimal, exact unless decimals is given.");
  module.def("convert_file", &ConvertFile, py::arg("source"), py::arg("dest"), py::kw_only(),
             py::arg("format") = "text", py::arg("decimals") = py::none(),
             py::arg("century") = RecordSettings::DEFAULT_CENTURY, py::arg("threads") = py::none(),
             "Converts the file source into dest on the engine's threads, as tickdec "
             "source dest does; dest is replaced only once all of it is written.");
}
