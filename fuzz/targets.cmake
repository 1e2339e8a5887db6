# One line per fuzz target: fuzz_target(<target> DEPS <libraries...>).
# The source is fuzz/targets/<target>.cpp, the seeds fuzz/corpus/<target>/.
fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
fuzz_target(dds_reader DEPS platform_gfxkit)
fuzz_target(sprite_font_reader DEPS platform_gfxkit)
fuzz_target(voxel_grid_record DEPS geometry)
fuzz_target(collision_model_record DEPS geometry)
fuzz_target(height_map_read DEPS assets_manager)
fuzz_target(gui_document DEPS gui)
fuzz_target(container_template DEPS scene_startup scene_model scene_core)
fuzz_target(shader_description DEPS scene_startup scene_geometry scene_model scene_core)
fuzz_target(geometry_content DEPS scene_startup scene_geometry scene_model scene_core)
fuzz_target(kfcurve_retrieve DEPS scene_animation scene_core)
