fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
