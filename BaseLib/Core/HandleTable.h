#pragma once

// Object references that extend-data values keep as 4-byte numbers (types BasePtr, HtmlBasePtr, Object,
// and a simple item holding a section) are handles into this table of live objects, never addresses. A
// number that is not the handle of a live object reads as no object, so a value read back from text can
// reach nothing but a registered framework object.

#include <cstdint>
#include <string>

class CBase;

class CHandleTable
{
public:
    // The object's handle, registering it on first use; 0 for null. The table holds no reference.
    static std::int32_t HandleOf(CBase *object);
    // The object behind a handle, or null when the number is not a live handle. No reference is added.
    static CBase *ObjectOf(std::int32_t handle);
    // Forgets the object: its handle then reads as no object. Called when the object is destroyed.
    static void Forget(const CBase *object);
    // Forgets the handle when it still names this object.
    static void ForgetHandle(std::int32_t handle, const CBase *object);

    // Typed reads, for numbers that come back from pages, URLs and values: the live object behind the
    // handle when it passes the kind test for the script class name, else null with the reason in error.
    static CBase *ObjectOfClass(std::int32_t handle, const std::string &className, std::string &error);
    // The same for a handle written as text: one decimal number and nothing else.
    static CBase *ObjectFromText(const std::string &text, const std::string &className, std::string &error);
};
