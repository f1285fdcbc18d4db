// The intrusive ordered tree of the allocators: two links per node, no parent link, nothing allocated.
// It is a treap whose priorities are a hash of the node's address, so it stays balanced without any
// extra field; every walk is bounded by the tree's height.
#pragma once

#include "libs/corelibs/base/types.h"

/// Traits supply: Node, Key (with < and ==), KeyOf(const Node*), and the two links through
/// GetLeft/SetLeft/GetRight/SetRight. Keys of the nodes in one tree are unique.
template <class Traits>
class TMemoryTree
{
public:
    using Node = typename Traits::Node;
    using Key = typename Traits::Key;

    void Init() { m_Root = nullptr; }
    bool Empty() const { return m_Root == nullptr; }
    Node* Root() const { return m_Root; }

    void Insert(Node* node)
    {
        Traits::SetLeft(node, nullptr);
        Traits::SetRight(node, nullptr);
        m_Root = InsertAt(m_Root, node, Traits::KeyOf(node));
    }

    /// Removes a node that is in the tree.
    void Remove(Node* node) { m_Root = RemoveAt(m_Root, node, Traits::KeyOf(node)); }

    /// The node with exactly this key, or null.
    Node* Find(const Key& key) const
    {
        Node* node = m_Root;
        while (node)
        {
            Key k = Traits::KeyOf(node);
            if (key == k)
                return node;
            node = key < k ? Traits::GetLeft(node) : Traits::GetRight(node);
        }
        return nullptr;
    }

    /// The smallest node whose key is not below the key, or null.
    Node* LowerBound(const Key& key) const
    {
        Node* best = nullptr;
        Node* node = m_Root;
        while (node)
        {
            if (Traits::KeyOf(node) < key)
                node = Traits::GetRight(node);
            else
            {
                best = node;
                node = Traits::GetLeft(node);
            }
        }
        return best;
    }

    /// The smallest node whose key is above the key, or null.
    Node* UpperBound(const Key& key) const
    {
        Node* best = nullptr;
        Node* node = m_Root;
        while (node)
        {
            if (key < Traits::KeyOf(node))
            {
                best = node;
                node = Traits::GetLeft(node);
            }
            else
                node = Traits::GetRight(node);
        }
        return best;
    }

    /// The greatest node whose key is not above the key, or null.
    Node* FloorOf(const Key& key) const
    {
        Node* best = nullptr;
        Node* node = m_Root;
        while (node)
        {
            if (key < Traits::KeyOf(node))
                node = Traits::GetLeft(node);
            else
            {
                best = node;
                node = Traits::GetRight(node);
            }
        }
        return best;
    }

    /// The greatest node whose key is below the key, or null.
    Node* Below(const Key& key) const
    {
        Node* best = nullptr;
        Node* node = m_Root;
        while (node)
        {
            if (Traits::KeyOf(node) < key)
            {
                best = node;
                node = Traits::GetRight(node);
            }
            else
                node = Traits::GetLeft(node);
        }
        return best;
    }

    Node* First() const
    {
        Node* node = m_Root;
        while (node && Traits::GetLeft(node))
            node = Traits::GetLeft(node);
        return node;
    }

    Node* Last() const
    {
        Node* node = m_Root;
        while (node && Traits::GetRight(node))
            node = Traits::GetRight(node);
        return node;
    }

    Node* Next(const Node* node) const { return UpperBound(Traits::KeyOf(node)); }
    Node* Prev(const Node* node) const { return Below(Traits::KeyOf(node)); }

private:
    static u64 Priority(const Node* node)
    {
        u64 h = u64(reinterpret_cast<uintptr_t>(node)) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 31);
    }

    static Node* InsertAt(Node* root, Node* node, const Key& key)
    {
        if (!root)
            return node;
        if (key < Traits::KeyOf(root))
        {
            Node* child = InsertAt(Traits::GetLeft(root), node, key);
            Traits::SetLeft(root, child);
            if (Priority(child) > Priority(root))
            {
                // Rotate right: the child comes up.
                Traits::SetLeft(root, Traits::GetRight(child));
                Traits::SetRight(child, root);
                return child;
            }
        }
        else
        {
            Node* child = InsertAt(Traits::GetRight(root), node, key);
            Traits::SetRight(root, child);
            if (Priority(child) > Priority(root))
            {
                Traits::SetRight(root, Traits::GetLeft(child));
                Traits::SetLeft(child, root);
                return child;
            }
        }
        return root;
    }

    static Node* Join(Node* a, Node* b)
    {
        if (!a)
            return b;
        if (!b)
            return a;
        if (Priority(a) > Priority(b))
        {
            Traits::SetRight(a, Join(Traits::GetRight(a), b));
            return a;
        }
        Traits::SetLeft(b, Join(a, Traits::GetLeft(b)));
        return b;
    }

    static Node* RemoveAt(Node* root, Node* node, const Key& key)
    {
        if (!root)
            return nullptr;
        if (root == node)
            return Join(Traits::GetLeft(root), Traits::GetRight(root));
        if (key < Traits::KeyOf(root))
            Traits::SetLeft(root, RemoveAt(Traits::GetLeft(root), node, key));
        else
            Traits::SetRight(root, RemoveAt(Traits::GetRight(root), node, key));
        return root;
    }

    Node* m_Root = nullptr;
};

/// Link access for nodes whose two links are members named m_Left and m_Right.
template <class TNode>
struct TMemoryTreeLinks
{
    using Node = TNode;
    static Node* GetLeft(const Node* n) { return n->m_Left; }
    static Node* GetRight(const Node* n) { return n->m_Right; }
    static void SetLeft(Node* n, Node* l) { n->m_Left = l; }
    static void SetRight(Node* n, Node* r) { n->m_Right = r; }
};

/// A two-word key ordered by the first word, then the second.
struct SMemoryTreeKey2
{
    u64 m_A;
    u64 m_B;
    bool operator<(const SMemoryTreeKey2& o) const { return m_A < o.m_A || (m_A == o.m_A && m_B < o.m_B); }
    bool operator==(const SMemoryTreeKey2& o) const { return m_A == o.m_A && m_B == o.m_B; }
};
