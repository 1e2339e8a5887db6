# One line per fuzz target: fuzz_target(<target> DEPS <libraries...>).
# The source is fuzz/targets/<target>.cpp, the seeds fuzz/corpus/<target>/.
fuzz_target(json_value DEPS core)
fuzz_target(game_config DEPS app)
fuzz_target(grid_map DEPS core)
fuzz_target(component_store DEPS world)
fuzz_target(global_store DEPS world)
fuzz_target(entity_index DEPS world)
fuzz_target(entity_manager DEPS world)
fuzz_target(world_config DEPS world)
fuzz_target(value_conversion DEPS scene_core)
fuzz_target(time_string DEPS scene_core)
fuzz_target(base64_message DEPS scene_core)
fuzz_target(xliff_table DEPS scene_core)
fuzz_target(temp_file_block DEPS scene_core)
# Model and material files of the game's assets.
fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
# Textures and fonts of the graphics kit; records of the geometry library.
fuzz_target(dds_reader DEPS platform_gfxkit)
fuzz_target(sprite_font_reader DEPS platform_gfxkit)
fuzz_target(voxel_grid_record DEPS geometry)
fuzz_target(collision_model_record DEPS geometry)
