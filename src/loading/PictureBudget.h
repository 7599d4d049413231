#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/TPicture.h"

// Memory for a folder's pictures: their files' bytes and their renditions.

// An eighth of the machine's memory, at most 1 GiB (LoadSettings::memoryBudget instead when set).
uint64_t PictureBudget();

// What a listed picture keeps in memory: its file's bytes and its rendition.
uint64_t KeptBytes(const TPicture* picture);

// Beyond budget the pictures farthest from selected give up their bytes and keep their rendition
// and their file's identity; kept is a position that keeps its bytes in any case. keptBytes is
// the pictures' total, kept up to date.
void KeepWithinBudget(std::vector<std::unique_ptr<TPicture>>& pictures, uint64_t& keptBytes,
                      size_t selected, size_t kept, uint64_t budget);
