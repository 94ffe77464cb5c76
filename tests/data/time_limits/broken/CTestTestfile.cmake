# A file that ctest cannot read.
add_test(unclosed "/bin/true"
