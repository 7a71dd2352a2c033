// A library that the missing-dependency engine links and that never lies beside it.
#if defined(_WIN32)
#define ABSENT_EXPORT __declspec(dllexport)
#else
#define ABSENT_EXPORT __attribute__((visibility("default")))
#endif

extern "C" ABSENT_EXPORT int PagoraAbsentDependency() {
  return 0;
}
