#pragma once

// Fills the format slots of the built-in reader and writer plug-ins with
// the file-format libraries linked here. Each format adds its lines to
// zev_format_creators.cpp (and its library to this folder's link).
void ZevInstallFormatCreators();
