# One line per fuzz target:
#   fuzz_target(<target> [MUTATOR <kind>] [DICTIONARY <name>] DEPS <libraries...>)
# The source is fuzz/targets/<target>.cpp, the seeds fuzz/corpus/<target>/,
# the mutation fuzz/mutators/<kind>.cpp, the tokens
# fuzz/dictionaries/<name>.dict (see README.md).
fuzz_target(json_value DEPS core)
fuzz_target(game_config DEPS app)
fuzz_target(grid_map DEPS core)
fuzz_target(component_store DEPS world fuzz_world)
fuzz_target(global_store DEPS world)
fuzz_target(entity_index DEPS world fuzz_world)
fuzz_target(entity_manager DEPS world)
fuzz_target(world_config DEPS world)
fuzz_target(atmosphere_record DEPS world)
fuzz_target(construct_record DEPS assets)
fuzz_target(value_conversion DEPS scene_core)
fuzz_target(time_string DEPS scene_core)
fuzz_target(base64_message DEPS scene_core)
fuzz_target(xliff_table DEPS scene_core)
fuzz_target(temp_file_block DEPS scene_core)
# The byte layer of scene files.
fuzz_target(encrypted_stream DEPS scene_io_zevfile scene_core)
# Scene files through the field file: sections, blocks, fields, values.
fuzz_target(zev_field_file MUTATOR lines DICTIONARY zev_ascii DEPS scene_io_zevfile scene_core)
# Model and material files of the game's assets.
fuzz_target(cmf_read DEPS geometry)
fuzz_target(mat_read DEPS geometry)
# Textures and fonts of the graphics kit; records of the geometry library.
fuzz_target(dds_reader DEPS platform_gfxkit)
fuzz_target(texture_picture DEPS platform_gfxkit)
fuzz_target(sprite_font_reader DEPS platform_gfxkit)
fuzz_target(voxel_grid_record DEPS geometry)
fuzz_target(collision_model_record DEPS geometry)
fuzz_target(height_map_read DEPS assets_manager)
fuzz_target(gui_document MUTATOR xml DICTIONARY gui_document DEPS gui)
fuzz_target(container_template DEPS scene_startup scene_objects scene_core)
fuzz_target(shader_description DEPS scene_startup scene_objects scene_core)
fuzz_target(geometry_content DEPS scene_startup scene_objects scene_core)
fuzz_target(kfcurve_retrieve DEPS scene_objects scene_core)
fuzz_target(point_cache_read DEPS scene_cache scene_formats_cache)
fuzz_target(patch_content DEPS scene_startup scene_objects scene_core)
fuzz_target(point_cache_object_read DEPS scene_startup scene_cache scene_objects scene_core)
fuzz_target(ai_records DEPS world_agents world)
fuzz_target(name_decoding DEPS scene_startup scene_objects scene_core)
fuzz_target(shader_includes DEPS scene_startup scene_objects scene_core)
# The archive layer of the geometry-archive import.
fuzz_target(abc_archive DEPS scene_alembic_archive)
# Geometry archives imported into a scene, every channel read.
fuzz_target(abc_import DEPS scene_formats_alembic_import scene_startup scene_objects scene_core)
# Text and paths of the geometry-cache library.
fuzz_target(cache_text DEPS scene_formats_cache scene_objects scene_core)
fuzz_target(polygon_triangulate DEPS scene_objects scene_core)
# Surfaces of files tessellated by the geometry converter.
fuzz_target(surface_tessellate DEPS scene_startup scene_objects scene_core)
fuzz_target(curvenode_retrieve DEPS scene_objects scene_core)
# Chunk files of the IFF library in both widths.
fuzz_target(iff_parse DEPS scene_formats_iff scene_core)
# Meshes of any element layout through both triangulation methods.
fuzz_target(mesh_triangulate DEPS scene_startup scene_objects scene_core)
fuzz_target(io_preset MUTATOR xml DICTIONARY io_preset DEPS scene_startup scene_io scene_objects scene_core)
fuzz_target(xml_helper MUTATOR xml DICTIONARY xml_helper DEPS scene_core)
# Zip archives unpacked into a scratch folder by the zip container reader.
fuzz_target(zip_container DEPS scene_formats_zip scene_core)
# Any bytes imported as a scene file through the importer and the version
# probes of the ZEV reader factory.
fuzz_target(zev_probe MUTATOR lines DICTIONARY zev_ascii DEPS scene_startup scene_io scene_objects scene_core)
# Geometry-cache descriptions and MC data files.
fuzz_target(cache_description MUTATOR xml DICTIONARY cache_description DEPS scene_formats_cache scene_objects scene_core)
fuzz_target(mc_data DEPS scene_cache scene_formats_cache)
# ZEV 5 files imported into a scene by the ZEV 5 scene reader.
fuzz_target(zev5_reader DICTIONARY zev_binary DEPS scene_formats_zev5 scene_startup scene_io scene_objects scene_core)
# Scene files through the ZEV 7 reader, written again and read back.
fuzz_target(zev7_reader MUTATOR lines DICTIONARY zev_ascii DEPS scene_startup scene_formats_zev7 scene_io scene_objects scene_core)
# ZEV 6 field files walked by the ZEV 6 reader's open-time and block routines.
fuzz_target(zev6_sections DICTIONARY zev_binary DEPS scene_startup scene_formats_zev6 scene_io scene_objects scene_core)
# ZEV 6 files read into a scene by the ZEV 6 reader.
fuzz_target(zev6_reader DICTIONARY zev_binary DEPS scene_startup scene_formats_zev6 scene_io scene_objects scene_core)
# 3DS chunk trees: read, written back, loaded, copied, keyframer resolved.
fuzz_target(tds_chunks DICTIONARY tds DEPS scene_formats_3ds scene_io_zevfile scene_core)
# COLLADA documents read into a scene by the COLLADA reader.
fuzz_target(collada_read MUTATOR xml DICTIONARY collada_read DEPS scene_formats_collada scene_startup scene_io scene_objects scene_core)
# Marker files imported through the generic marker reader.
fuzz_target(motion_aoa MUTATOR lines DICTIONARY motion_aoa DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
fuzz_target(motion_trc MUTATOR lines DICTIONARY motion_trc DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
fuzz_target(motion_c3d DICTIONARY motion_c3d DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
# OBJ files, MTL libraries of a fixed OBJ file, and DXF drawings in all three
# grouping modes through their readers.
fuzz_target(obj_read MUTATOR lines DICTIONARY obj_read DEPS scene_formats_obj scene_startup scene_io scene_objects scene_core)
fuzz_target(mtl_read MUTATOR lines DICTIONARY mtl_read DEPS scene_formats_obj scene_startup scene_io scene_objects scene_core)
fuzz_target(dxf_read MUTATOR group_codes DICTIONARY dxf_read DEPS scene_formats_dxf scene_startup scene_io scene_objects scene_core)
# 3DS databases: loaded, every record read by index and name, written, reloaded.
fuzz_target(tds_database DICTIONARY tds DEPS scene_formats_3ds scene_io_zevfile scene_core)
# 3DS files imported by the 3DS reader, every option on, then every one off.
fuzz_target(tds_import DICTIONARY tds DEPS scene_formats_3ds_plugins scene_formats_3ds scene_startup scene_io scene_io_zevfile scene_objects scene_core)
fuzz_target(motion_bvh MUTATOR lines DICTIONARY motion_bvh DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
fuzz_target(motion_htr MUTATOR lines DICTIONARY motion_htr DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
fuzz_target(motion_asf MUTATOR lines DICTIONARY motion_asf DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
fuzz_target(motion_amc MUTATOR lines DICTIONARY motion_amc DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
# Motion-capture files imported through the plug-in registry.
fuzz_target(mocap_import DEPS scene_formats_motion scene_startup scene_io scene_objects scene_core)
# Bytes converted as a model source by the model converter and its files read back.
fuzz_target(zev_convert DICTIONARY zev_binary DEPS tools_converter_zev world scene_startup scene_io scene_objects scene_core)
