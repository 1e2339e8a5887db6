// Any bytes converted as a ".zev" model source into a scratch asset folder:
// the converter either refuses the file with a message, writing nothing,
// or writes a model whose ".cmf" and ".mat" files read back as written.
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "geometry/cmf.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/asset_entity_manager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

std::string ConvertedFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <class Record>
void CheckReadsBackAsWritten(Record& record, const std::filesystem::path& file)
{
    const std::string bytes = ConvertedFileBytes(file);
    std::istringstream in(bytes, std::ios::in | std::ios::binary);
    record.Read(in);
    std::ostringstream out(std::ios::out | std::ios::binary);
    record.Write(out);
    fuzz::Check(out.str() == bytes, "a written model file does not read back as written");
}

// One converter for every input, as a long-lived program keeps one.
ZevModelConverter*& SharedConverter()
{
    static ZevModelConverter* converter = [] {
        auto* made = new ZevModelConverter();
        made->SetDumpOutput({});
        return made;
    }();
    return converter;
}

// The converter keeps a manager between conversions: it must go at exit
// before the class registry its first conversion set up goes, so the
// handler is registered after that conversion (handlers and static
// destructors run in reverse order of registration).
void DeleteConverterAtExit()
{
    static const bool registered = std::atexit([] {
        delete SharedConverter();
        SharedConverter() = nullptr;
    }) == 0;
    (void)registered;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path scratch = fuzz::FreshScratchFolder();
    const std::filesystem::path source = scratch / "source.zev";
    fuzz::WriteFile(source, std::string_view(reinterpret_cast<const char*>(data), size));
    const std::filesystem::path assets = scratch / "Assets";

    ZevModelConverter* converter = SharedConverter();
    converter->SetAssetRootPath(assets);

    AssetEntityManager entities(assets);
    std::shared_ptr<geometry::CMF> model;
    try {
        model = converter->ImportZev(source, &entities);
        DeleteConverterAtExit();
    } catch (const std::exception& error) {
        DeleteConverterAtExit();
        fuzz::Check(error.what()[0] != '\0', "a refused file gives no reason");
        std::shared_ptr<Entity> none;
        fuzz::Check(!entities.FindByPath("source", none), "a refused file left an asset entity");
        return 0;
    }
    fuzz::Check(model && model->GetName() == "source", "the model is not named after its file");
    ModelConverter::WriteModelFiles(*model, assets);

    geometry::CMF read("");
    CheckReadsBackAsWritten(read, assets / "source.cmf");
    for (const auto& [name, material] : model->GetMaterials()) {
        if (!material)
            continue;
        geometry::Material readMaterial("");
        CheckReadsBackAsWritten(readMaterial, assets / (name + ".mat"));
    }
    return 0;
}
