fuzz_target(dds_reader DEPS platform_gfxkit)
fuzz_target(sprite_font_reader DEPS platform_gfxkit)
