/*
 * Walks tag lists item by item, obeying the control tags on the way; a null list acts as an empty
 * one.
 */
#include "platform/utility/tagitem.h"

const TagItem* FindTagItem(Tag tag, const TagItem* t) {
    while (t) {
        switch (t->ti_Tag) {
        case TAG_DONE: return nullptr;
        case TAG_MORE: t = reinterpret_cast<const TagItem*>(t->ti_Data); continue;
        case TAG_IGNORE: break;
        // The step below adds one more: a skip of 2 at index 3 resumes at 6.
        case TAG_SKIP: t += t->ti_Data; break;
        default:
            if (t->ti_Tag == tag) return t;
        }
        ++t;
    }
    return nullptr;
}

uintptr_t GetTagData(Tag tag, uintptr_t defaultValue, const TagItem* tagList) {
    const TagItem* t = FindTagItem(tag, tagList);
    return t ? t->ti_Data : defaultValue;
}

const TagItem* NextTagItem(const TagItem** tagListPtr) {
    const TagItem* t = *tagListPtr;
    while (t) {
        switch (t->ti_Tag) {
        case TAG_DONE: t = nullptr; continue;
        case TAG_MORE: t = reinterpret_cast<const TagItem*>(t->ti_Data); continue;
        case TAG_IGNORE: ++t; continue;
        case TAG_SKIP: t += t->ti_Data + 1; continue;
        // The cursor is left just after the item; at the end it becomes null, so a further call
        // returns null again.
        default: *tagListPtr = t + 1; return t;
        }
    }
    *tagListPtr = nullptr;
    return nullptr;
}
