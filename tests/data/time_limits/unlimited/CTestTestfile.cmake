# Tests without a time limit, and one whose limit is under 10 s, which the missing limits hide.
add_test(limited "/bin/true")
set_tests_properties(limited PROPERTIES TIMEOUT "60")
add_test(unlimited "/bin/true")
add_test(brief "/bin/true")
set_tests_properties(brief PROPERTIES TIMEOUT "5")
add_test("zero limit" "/bin/true")
set_tests_properties("zero limit" PROPERTIES TIMEOUT "0" ENVIRONMENT "A=1")
