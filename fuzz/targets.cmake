fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
fuzz_target(geometry_content DEPS scene_startup scene_geometry scene_model scene_core)
