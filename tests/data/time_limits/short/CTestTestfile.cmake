# Tests whose time limits are under 10 s, beside one of 10 s and one of a minute.
add_test(limited "/bin/true")
set_tests_properties(limited PROPERTIES TIMEOUT "60")
add_test(brief "/bin/true")
set_tests_properties(brief PROPERTIES TIMEOUT "5")
add_test(least "/bin/true")
set_tests_properties(least PROPERTIES TIMEOUT "10")
add_test(briefer "/bin/true")
set_tests_properties(briefer PROPERTIES TIMEOUT "0.5")
