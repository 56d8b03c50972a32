// Marks the module's two exports: C linkage, and the only symbols the loader sees
// (every other symbol is hidden by default).
#pragma once

#if defined(_WIN32)
#define LLS_EXPORT extern "C" __declspec(dllexport)
#else
#define LLS_EXPORT extern "C" __attribute__((visibility("default")))
#endif
