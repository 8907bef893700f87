# MESHFX_TEST_ENV: the environment of every test and every fuzz replay:
# llvmpipe on two threads, no shader cache, and what a sanitizer build does
# with a finding (a plain build does not read those options).
#
# LeakSanitizer's tracer can crash ("Tracer caught signal 11") while it stops a
# finished process, and the run then fails for no fault of ours: Mesa's shader
# cache writes new entries from a thread of its own that may still be running,
# and the sanitizer's record of the threads' dynamic TLS, which it keeps by
# intercepting __tls_get_addr, has been seen to hold garbage ranges in a
# process that loaded the GL drivers. Both are switched off. The suppressions
# name the drivers' and the importer's own allocations (tests/lsan.supp).
set(MESHFX_TEST_ENV
    "LP_NUM_THREADS=2"
    "MESA_SHADER_CACHE_DISABLE=true"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
