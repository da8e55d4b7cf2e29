
/* Our additions (cmake/KavloDuktape.cmake). */

/* Makes the executor run its interrupt check before its next instruction,
 * as the debugger's pause does, instead of after the rest of its count. */
void KavloJavaScriptCheckInterruptNow(duk_hthread* thread)
{
  thread->interrupt_init = thread->interrupt_init - thread->interrupt_counter;
  thread->interrupt_counter = 0;
}
