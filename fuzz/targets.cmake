fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
fuzz_target(height_map_read DEPS assets_manager)
