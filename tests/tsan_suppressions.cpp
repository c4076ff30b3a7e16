// What ThreadSanitizer builds of the test programs and of the program are
// told to leave alone: memory that Qt and GLib, built without
// ThreadSanitizer, hand between their own threads under locks it cannot see.
// Linked only into ThreadSanitizer builds.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions()
{
    return
        // Qt's painting thread pool: a painter that ends spreads the work over
        // pool threads and waits for them (images, glyph caches, the pool's
        // own records). Qt's GUI library calls into none of the program's code
        // in these tests (the widgets' events come from the widgets library),
        // so no report of the program's own accesses has a frame there.
        "race:libQt6Gui.so.6\n"
        // The pool's tasks: queued by the painter, run and deleted by a pool
        // thread.
        "race:QRunnable::create\n"
        "race:QThreadPoolPrivate::enqueueTask\n"
        // Qt's implicitly shared arrays (strings, byte arrays) grow and free
        // on the pool threads; their reference counts live inside Qt.
        "race:QArrayData::reallocateUnaligned\n"
        "race:QArrayData::allocate\n"
        // GLib's slice allocator behind Qt's event loop: freed on one thread
        // what another allocated. GLib calls none of the program's code.
        "race:libglib-2.0.so.0\n";
}

// Qt and GLib are built without ThreadSanitizer: their own loads and stores
// are never seen, only the calls they make into the C library (memmove,
// free). Those are left unchecked too, so that a report always has an access
// of the program's own code on both sides. Qt's lock-guarded queues (the
// posted events of a thread, which any thread may add to under a futex lock
// the checker does not see) otherwise showed as races between every worker
// thread's post and the interface thread's own update() calls. Locks taken
// by Qt through the C library still order what they order.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options()
{
    return "ignore_noninstrumented_modules=1";
}
