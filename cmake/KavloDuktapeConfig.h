/* Our build of the JavaScript interpreter: the interrupt counter calls the
 * embedding's check, which stops a script the host asked to interrupt. */
#define DUK_USE_INTERRUPT_COUNTER
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) KavloJavaScriptInterruptRequested(udata)
#if defined(__cplusplus)
extern "C"
#endif
duk_bool_t KavloJavaScriptInterruptRequested(void *udata);
