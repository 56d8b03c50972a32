// Console events on Windows: Ctrl+C, Ctrl+Break and a closed console remove the files in flight.
#include <windows.h>

#include "place/InterruptCleanup.h"
#include "place/InterruptTable.h"

namespace outerglow {
namespace interrupt_table {
namespace {

// Runs on a thread of its own; FALSE passes the event on to the default handler, which ends the process.
BOOL WINAPI OnConsoleControl(DWORD) {
  RemoveEveryArmedFile();
  return FALSE;
}

}  // namespace

void RemoveTemporaryFile(int, const char* path) {
  wchar_t wide[kPathCapacity];
  if (MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, kPathCapacity) > 0) DeleteFileW(wide);
}

void InstallHandlers() { SetConsoleCtrlHandler(OnConsoleControl, TRUE); }

void WaitForTheEnd() {
  for (;;) Sleep(INFINITE);
}

}  // namespace interrupt_table

InterruptsHeld::InterruptsHeld() : previous_{} {}
InterruptsHeld::~InterruptsHeld() = default;

}  // namespace outerglow
