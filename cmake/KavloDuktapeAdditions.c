
/* Our additions (cmake/KavloDuktape.cmake). */

/* Makes the executor run its interrupt check before its next instruction,
 * as the debugger's pause does, instead of after the rest of its count. */
void KavloJavaScriptCheckInterruptNow(duk_hthread* thread)
{
  thread->interrupt_init = thread->interrupt_init - thread->interrupt_counter;
  thread->interrupt_counter = 0;
}

/* Takes the finalizer mark off every object of the heap whose finalizer is
 * script code, so that destroying the heap runs none: no script code runs
 * once its interpreter is closed. Native finalizers (the embedding's, which
 * release what script objects hold) still run. */
void KavloJavaScriptForgetFinalizers(duk_hthread* thread)
{
  duk_heap* heap = thread->heap;
  duk_heaphdr* curr;
  for (curr = heap->heap_allocated; curr != NULL; curr = DUK_HEAPHDR_GET_NEXT(heap, curr)) {
    duk_hobject* object;
    duk_tval* finalizer;
    if (!DUK_HEAPHDR_IS_OBJECT(curr))
      continue;
    object = (duk_hobject*)curr;
    if (!DUK_HOBJECT_HAS_HAVE_FINALIZER(object))
      continue;
    finalizer = duk_hobject_find_entry_tval_ptr_stridx(heap, object, DUK_STRIDX_INT_FINALIZER);
    if (finalizer != NULL &&
        (DUK_TVAL_IS_LIGHTFUNC(finalizer) ||
         (DUK_TVAL_IS_OBJECT(finalizer) && DUK_HOBJECT_IS_NATFUNC(DUK_TVAL_GET_OBJECT(finalizer)))))
      continue;
    DUK_HOBJECT_CLEAR_HAVE_FINALIZER(object);
  }
}
