# Tests that time_limit_check passes at 10 s: a limit of 10 s, and one of 300 s among other properties.
add_test(quick "/bin/true")
set_tests_properties(quick PROPERTIES TIMEOUT "10")
add_test(slow "/bin/true" "a b")
set_tests_properties(slow PROPERTIES ENVIRONMENT "A=1;B=2" LABELS "one;two" TIMEOUT "300" WILL_FAIL "ON")
