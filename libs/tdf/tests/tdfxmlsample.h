// Test and benchmark data: one instance of the all-kinds struct with a value in every member, pointers,
// arrays, strings (escapes included), inline arrays and a deferred pointer.
#pragma once

#include <cstdint>

#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tests/tdftestlibrary.h"

/// The sample instance and everything its pointers and arrays reach.
struct SAllData
{
    SVec m_Vecs[2] = {{1, 2, 3}, {4, 5, 6}};
    const char* m_Names[3] = {"alpha", "", "with \"quote\" and \\ <&>"};
    i32 m_Ints[3] = {-1, 0, 2147483647};
    SNode m_Tail{-5, nullptr};
    SNode m_Head{42, &m_Tail};
    SVec m_Deferred{7, 8, 9};
    SAll m_All{};

    SAllData()
    {
        SAll& a = m_All;
        a.u8v = 255;
        a.i8v = -128;
        a.u16v = 65535;
        a.i16v = -32768;
        a.u32v = 0xFFFFFFFF;
        a.i32v = INT32_MIN;
        a.u64v = 0xFFFFFFFFFFFFFFFFull;
        a.i64v = INT64_MIN;
        a.f32v = 0.1f;
        a.f64v = 1234.5678901234567;
        a.colour = 2;
        a.bits = u8(0x4 | (31 << 3)); // a = -4, b = 31
        a.bits2 = u16(1023 | (63 << 10));
        a.hash32 = 0xDEADBEEF;
        TdfWriteHash48(a.hash48, 0xFEDCBA987654ull);
        a.hash64 = 0x0123456789ABCDEFull;
        a.str = "plain & <text>";
        a.node = &m_Head;
        a.vecs = {m_Vecs, 2, 0};
        a.names = {m_Names, 3, 0};
        a.inl[0] = {1.25f, -2.5f, 1e-30f};
        a.inl[1] = {3, 4, 5};
        a.inlstr[0] = "first";
        a.inlstr[1] = nullptr;
        a.deferred = {&m_Deferred, NTestTypes::VEC, 0};
        a.nested = {11, &m_Tail};
        a.ints = {m_Ints, 3, 0};
    }
};
