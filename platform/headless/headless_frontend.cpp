// The program thread and the caller's thread hand the turn to each other
// under one mutex: the program runs until it waits for input with nothing
// queued, then the caller runs until it delivers more.
#include "headless_frontend.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Never destroyed: at the end of the test process the program thread still
// waits on them, and a condition variable must outlive its waiters.
std::mutex &TurnLock = *new std::mutex;
std::condition_variable &TurnChanged = *new std::condition_variable;
bool ProgramsTurn = false;
bool Exited = false;
int Code = 0;
std::deque<InputEvent> Pending;
PresentedScreen Shown;

class HeadlessFrontEnd : public FrontEnd {
 public:
  HeadlessFrontEnd(int width, int height) : width_(width), height_(height) {}
  void ScreenSize(int *width, int *height) override {
    *width = width_;
    *height = height_;
  }
  void Present(const ScreenFrame &frame) override {
    Shown.width = frame.width;
    Shown.height = frame.height;
    Shown.cells.assign(frame.cells, frame.cells + static_cast<size_t>(frame.width) *
                                                      static_cast<size_t>(frame.height));
    Shown.caretVisible = frame.caretVisible;
    Shown.caretX = frame.caretX;
    Shown.caretY = frame.caretY;
    Shown.cursor = frame.cursor;
    Shown.cursorsShown.push_back(frame.cursor);
    ++Shown.count;
  }
  bool WaitForInput(InputEvent *event) override {
    std::unique_lock<std::mutex> lock(TurnLock);
    while (Pending.empty()) {
      ProgramsTurn = false;
      TurnChanged.notify_all();
      TurnChanged.wait(lock, [] { return ProgramsTurn; });
    }
    *event = Pending.front();
    Pending.pop_front();
    return true;
  }
  void SetSystemClipboard(const std::string &) override {}
  void Beep() override { ++Shown.beeps; }

 private:
  int width_;
  int height_;
};

void ProgramThread(std::function<int()> program) {
  {
    std::unique_lock<std::mutex> lock(TurnLock);
    TurnChanged.wait(lock, [] { return ProgramsTurn; });
  }
  int code = program();
  std::lock_guard<std::mutex> lock(TurnLock);
  Exited = true;
  Code = code;
  ProgramsTurn = false;
  TurnChanged.notify_all();
}

void RunUntilIdle() {
  std::unique_lock<std::mutex> lock(TurnLock);
  if (Exited)
    return;
  ProgramsTurn = true;
  TurnChanged.notify_all();
  TurnChanged.wait(lock, [] { return !ProgramsTurn; });
}

}  // namespace

void StartHeadlessProgram(int width, int height, std::function<int()> program) {
  SetFrontEnd(new HeadlessFrontEnd(width, height));
  std::thread(ProgramThread, std::move(program)).detach();
  RunUntilIdle();
}

void DeliverToProgram(const std::vector<InputEvent> &events) {
  {
    std::lock_guard<std::mutex> lock(TurnLock);
    Pending.insert(Pending.end(), events.begin(), events.end());
  }
  RunUntilIdle();
}

bool HeadlessProgramExited() {
  return Exited;
}
int HeadlessExitCode() {
  return Code;
}
const PresentedScreen &ScreenPresented() {
  return Shown;
}
