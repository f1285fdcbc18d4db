// Test helper: lays out runtime container blocks by hand (either version, any slot placement), in
// the same order the block copier writes: tables, then the values in slot order, then the children.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/property/runtimecontainer.h"

struct SRtpcSlot
{
    u32 m_Hash = 0;
    u8 m_Type = 0;
    u32 m_Value = 0;             // inline value (types 0, 1, 2)
    std::vector<u8> m_Data;      // out-of-line value data, when not empty
    u32 m_Alignment = 4;

    static SRtpcSlot Int(u32 hash, i32 value) { return {hash, 1, u32(value), {}, 4}; }
    static SRtpcSlot Empty() { return {}; }
    static SRtpcSlot String(u32 hash, const std::string& text)
    {
        SRtpcSlot slot{hash, 3, 0, std::vector<u8>(text.begin(), text.end()), 1};
        slot.m_Data.push_back(0);
        return slot;
    }
    static SRtpcSlot Floats(u32 hash, u8 type, std::vector<f32> values)
    {
        SRtpcSlot slot{hash, type, 0, std::vector<u8>(values.size() * 4), 4};
        std::memcpy(slot.m_Data.data(), values.data(), slot.m_Data.size());
        return slot;
    }
};

struct SRtpcNode
{
    u32 m_Name = 0;
    std::vector<SRtpcSlot> m_Slots;
    std::vector<SRtpcNode> m_Children;
};

class CRtpcBuilder
{
public:
    static std::vector<u8> Build(u32 version, const SRtpcNode& root)
    {
        std::vector<u8> out(RUNTIME_CONTAINER_FILE_HEADER_SIZE + RUNTIME_CONTAINER_INSTANCE_HEADER_SIZE, 0);
        SetU32(out, 0, RUNTIME_CONTAINER_MAGIC);
        SetU32(out, 4, version);
        WriteHeader(out, RUNTIME_CONTAINER_FILE_HEADER_SIZE, root, u32(out.size()));
        WriteData(out, version, root);
        return out;
    }

private:
    static void PutU32(std::vector<u8>& out, u32 value)
    {
        size_t at = out.size();
        out.resize(at + 4);
        std::memcpy(out.data() + at, &value, 4);
    }
    static void SetU32(std::vector<u8>& out, size_t at, u32 value) { std::memcpy(out.data() + at, &value, 4); }
    static void Pad(std::vector<u8>& out, u32 alignment)
    {
        while (out.size() % alignment)
            out.push_back(0);
    }
    static void WriteHeader(std::vector<u8>& out, size_t at, const SRtpcNode& node, u32 data_offset)
    {
        SetU32(out, at, node.m_Name);
        SetU32(out, at + 4, data_offset);
        u16 counts[2] = {u16(node.m_Slots.size()), u16(node.m_Children.size())};
        std::memcpy(out.data() + at + 8, counts, 4);
    }
    static void WriteData(std::vector<u8>& out, u32 version, const SRtpcNode& node)
    {
        size_t table = out.size();
        out.resize(out.size() + node.m_Slots.size() * 9, 0);
        Pad(out, 4);
        size_t children = out.size();
        out.resize(out.size() + node.m_Children.size() * 12, 0);
        if (version == 2)
        {
            u32 present = 0;
            for (const SRtpcSlot& slot : node.m_Slots)
                present += slot.m_Hash != 0 ? 1 : 0;
            PutU32(out, present);
        }
        for (size_t i = 0; i < node.m_Slots.size(); ++i)
        {
            const SRtpcSlot& slot = node.m_Slots[i];
            u32 value = slot.m_Value;
            if (!slot.m_Data.empty())
            {
                Pad(out, slot.m_Alignment);
                value = u32(out.size());
                out.resize(out.size() + slot.m_Data.size());
                std::memcpy(out.data() + value, slot.m_Data.data(), slot.m_Data.size());
            }
            SetU32(out, table + i * 9, slot.m_Hash);
            SetU32(out, table + i * 9 + 4, value);
            out[table + i * 9 + 8] = slot.m_Type;
        }
        for (size_t i = 0; i < node.m_Children.size(); ++i)
        {
            Pad(out, 4);
            WriteHeader(out, children + i * 12, node.m_Children[i], u32(out.size()));
            WriteData(out, version, node.m_Children[i]);
        }
    }
};
