
/* Our additions (cmake/KavloDuktape.cmake). */

/* Makes the executor run its interrupt check before its next instruction,
 * as the debugger's pause does, instead of after the rest of its count. */
void KavloJavaScriptCheckInterruptNow(duk_hthread* thread)
{
  thread->interrupt_init = thread->interrupt_init - thread->interrupt_counter;
  thread->interrupt_counter = 0;
}

/* Takes the finalizer mark off every object of the heap, so that
 * destroying the heap runs no finalizer: no script code runs once its
 * interpreter is closed. */
void KavloJavaScriptForgetFinalizers(duk_hthread* thread)
{
  duk_heap* heap = thread->heap;
  duk_heaphdr* curr;
  for (curr = heap->heap_allocated; curr != NULL; curr = DUK_HEAPHDR_GET_NEXT(heap, curr))
    if (DUK_HEAPHDR_IS_OBJECT(curr))
      DUK_HOBJECT_CLEAR_HAVE_FINALIZER((duk_hobject*)curr);
}
