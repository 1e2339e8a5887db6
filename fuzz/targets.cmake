fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
fuzz_target(dds_reader DEPS platform_gfxkit)
fuzz_target(sprite_font_reader DEPS platform_gfxkit)
