// Runs tickdec as a separate process with chosen streams and arguments.
#pragma once

#include <string>
#include <vector>

struct Outcome {
  int exitStatus = -1;  // -1 when the program was ended by a signal
  int signal = 0;
  std::string out;  // what reached standard output (when it was captured)
  std::string err;
  // With input chunks: what had reached standard output before each chunk
  // after the first was written.
  std::vector<std::string> outBeforeChunk;
};

struct Launch {
  std::vector<std::string> args;
  std::string input;      // standard input, from a file holding it
  std::string inputPath;  // or this file as standard input
  // Or `input` (small: it is written before tickdec starts) from a stream
  // socket whose peer then goes away holding bytes it never read: reading
  // gives the input and then ECONNRESET.
  bool inputConnectionReset = false;
  std::string outputPath;         // or standard output to this file
  bool appendOutput = false;      // opened for appending instead of emptied
  bool outputClosed = false;      // or standard output not open at all
  bool outputPipeClosed = false;  // or a pipe whose reader has gone
  // Or a pipe fed these, each once tickdec has read all before it.
  std::vector<std::string> inputChunks;
  bool awaitOutputBetweenChunks = false;  // and its output has grown
  std::string workingDirectory;           // where tickdec runs, if not here
  std::vector<std::string> environment;   // "NAME=value" settings for tickdec
  // A program on the PATH that starts tickdec, and its arguments before
  // tickdec's own (strace, to make tickdec's calls fail).
  std::vector<std::string> runUnder;
  long outputSizeLimit = 0;  // > 0: files tickdec writes stop at this size
};

Outcome RunTickdec(const Launch &launch);

// A fresh folder for one test's files, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  std::string Path(const std::string &name) const;

 private:
  std::string root_;
};

std::string ReadWholeFile(const std::string &path);
void WriteWholeFile(const std::string &path, const std::string &text);
bool FileExists(const std::string &path);
