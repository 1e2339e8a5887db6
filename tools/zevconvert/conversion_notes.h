#pragma once

// What a conversion leaves out, gathered for one line each on standard
// error once the output is written: texture files the scene names that are
// not on disk, and what the reader and the writer report without failing
// (the file notifications of the manager).

#include <cstddef>
#include <set>
#include <string>
#include <vector>

class ZevManager;
class ZevScene;

class ConversionNotes {
public:
    // Opens the manager's user notification, so that the reader's and the
    // writer's file notifications are kept.
    explicit ConversionNotes(ZevManager& manager);

    // After the read: every file texture of the scene whose file is
    // missing is noted. A missing file with exactly one file of the same
    // name but for letter case in its folder is taken from that file
    // instead (the texture is pointed at it), and that is noted.
    void CheckTextureFiles(ZevScene& scene);
    // After the read: the file notifications so far are the reader's.
    void TakeReaderNotes();
    // After the write: the rest are the writer's.
    void TakeWriterNotes();

    // Notes on the input (textures, the reader's) and on the output (the
    // writer's), each without its line end; a notification that repeats
    // the read report or a texture already noted is left out.
    std::vector<std::string> InputNotes(const std::string& readReport) const;
    const std::vector<std::string>& OutputNotes() const { return mWriterNotes; }

private:
    // File notifications added since the last take, trimmed.
    std::vector<std::string> TakeNotifications();
    bool NamesMissingTexture(const std::string& note) const;

    ZevManager& mManager;
    size_t mTaken[2] = {0, 0};
    std::vector<std::string> mTextureNotes;
    std::vector<std::string> mReaderNotes;
    std::vector<std::string> mWriterNotes;
    std::set<std::string> mMissingTextures;
};
