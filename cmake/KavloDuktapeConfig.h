/* Our build of the JavaScript interpreter: the interrupt counter calls the
 * embedding's check, which stops a script the host asked to interrupt (and
 * KavloJavaScriptCheckInterruptNow, of cmake/KavloDuktapeAdditions.c, makes
 * the next instruction call it; KavloJavaScriptForgetFinalizers keeps the
 * heap's destruction from running script finalizers); the debug protocol is built in, for a host
 * debugger to attach to a heap (a heap without one runs unchecked). */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) KavloJavaScriptInterruptRequested(udata)
#define DUK_USE_DEBUGGER_SUPPORT
#undef DUK_USE_DEBUGGER_THROW_NOTIFY
#if defined(__cplusplus)
extern "C"
#endif
  duk_bool_t
  KavloJavaScriptInterruptRequested(void* udata);
struct duk_hthread;
#if defined(__cplusplus)
extern "C"
#endif
  void
  KavloJavaScriptCheckInterruptNow(struct duk_hthread* thread);
#if defined(__cplusplus)
extern "C"
#endif
  void
  KavloJavaScriptForgetFinalizers(struct duk_hthread* thread);
