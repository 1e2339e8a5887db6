#include "assets/asset_components.h"

void Construct::Read(std::istream& in) { recipe = JsonParser(in); }

void Construct::Write(std::ostream& out) const { recipe.Write(out); }
