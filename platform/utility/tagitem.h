// Tag lists: (tag, data) pairs ended by TAG_DONE.
#pragma once
#include "platform/exec/types.h"
#include <cstdint>

typedef ULONG Tag;
struct TagItem {
    Tag ti_Tag;
    uintptr_t ti_Data;  // wide enough for a pointer of this process
};

enum : Tag {
    TAG_DONE = 0,
    TAG_END = 0,
    TAG_IGNORE = 1,
    TAG_MORE = 2,
    TAG_SKIP = 3,
    TAG_USER = 0x80000000u,
};

// The item with `tag` in the list (following TAG_MORE, honouring TAG_IGNORE/TAG_SKIP), or null.
const TagItem* FindTagItem(Tag tag, const TagItem* tagList);
// The next item of the list that is no control tag, following TAG_MORE and honouring
// TAG_IGNORE/TAG_SKIP; null at the end. *tagListPtr moves past the item returned.
const TagItem* NextTagItem(const TagItem** tagListPtr);
// Its data, or `defaultValue` when the tag is absent.
uintptr_t GetTagData(Tag tag, uintptr_t defaultValue, const TagItem* tagList);
