// The layer's own side of KERNEL: the memory blocks behind local handles
// (the edit control keeps its text in one, so that EM_GETHANDLE and
// LocalLock reach it without a copy), path names, and, in the tests' build
// of the layer alone (DECIMON_TEST_HOOKS), switches that let tests make
// allocations and reads fail, change a file under its reader and kill the
// process inside a file replacement.
#pragma once

#include <string>

#include "winapi.h"

// A block of `bytes` zero bytes behind a handle that LocalLock and
// GlobalLock both accept; 0 when memory fails.
HLOCAL AllocateLocalBlock(DWORD bytes);
// Grows or shrinks the block, keeping its contents; false when memory fails
// (the block is then as it was). Pointers from an earlier lock go stale.
bool ResizeLocalBlock(HLOCAL block, DWORD bytes);
char *LocalBlockData(HLOCAL block);
void FreeLocalBlock(HLOCAL block);

// Paths as the file dialogs walk their folders: `name` taken from
// `directory` (unless it is absolute), with "." and ".." resolved by the
// letters alone (links are not followed).
std::string JoinPath(const std::string &directory, const std::string &name);
// The absolute name of the file that the system opens for `name` taken from
// `directory`: the directory part resolved through the file system, so that
// ".." after a link means what it means to the system, and the last part as
// written. A directory part that does not resolve is joined as written.
std::string ResolvedPath(const std::string &directory, const std::string &name);
std::string CurrentDirectory();
std::string AbsolutePath(const char *path);

#ifdef DECIMON_TEST_HOOKS
// The tests' switches; the shipped program has none of them.

// Lets the next `successes` allocations succeed and every later one fail;
// a negative count lets all of them succeed again.
void FailAllocationsAfter(int successes);
// Makes the next _lread stop after at most `bytes` bytes, as when the file
// is cut short under the reader; a negative count makes it a read error.
void FailNextRead(long bytes);
// Makes the next _lread first append `bytes` to the file it reads, as
// another program writing the file while it loads would.
void AppendBeforeNextRead(const std::string &bytes);

// Points inside ReplaceFileContents where a test can have the process
// killed (SIGKILL, as a crash or a kill would end it), to see what a death
// there leaves on disk.
enum class ReplacePoint {
  None,
  TemporaryWritten,  // the new contents are in the temporary file, not yet in place
  OldContentsKept,   // in place: the old contents are copied, the file untouched
  HalfWritten,       // in place: the first half of the new contents is written
};
void KillProcessAt(ReplacePoint point);
#endif
