// The one entry point each of the library's modules exports, undecorated.
#pragma once

#ifdef _WIN32
#define SPOUT_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define SPOUT_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif
