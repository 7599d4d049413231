#pragma once

// Whether pictures' thumbnails are shared through the desktop's thumbnail cache: the value
// "ThumbnailCache" of the settings store, on unless it reads as 0. Reading applies it to
// ThumbnailCache::Instance(); writing stores the cache's state, so that the value is there to be
// found and changed. Both fail silently, as the other settings do.
void ReadThumbnailCacheSetting();
void WriteThumbnailCacheSetting();
