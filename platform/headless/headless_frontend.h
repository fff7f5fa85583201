// The headless front end: the program runs on a thread of its own in
// lock-step with its caller, exactly one of them at a time, and what it
// presents is kept for reading. It knows only frontend.h; the harness
// (headless.h) acts on the program through it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "frontend.h"

// The screen presented last, and what the front end heard so far.
struct PresentedScreen {
  int width = 0;
  int height = 0;
  std::vector<ScreenCell> cells;
  bool caretVisible = false;
  int caretX = 0;
  int caretY = 0;
  CursorShape cursor = CursorShape::Arrow;
  size_t count = 0;
  std::vector<CursorShape> cursorsShown;  // one entry a presented screen
  int beeps = 0;                          // the times the program sounded the bell
};

// Installs the front end on a screen of `width` x `height` cells, starts
// `program` on a thread of its own and returns when it is first idle
// (waiting for input with nothing queued) or has ended.
void StartHeadlessProgram(int width, int height, std::function<int()> program);
// Queues the events and returns when the program is idle again or has
// ended.
void DeliverToProgram(const std::vector<InputEvent> &events);
bool HeadlessProgramExited();
// What the program returned.
int HeadlessExitCode();
const PresentedScreen &ScreenPresented();
