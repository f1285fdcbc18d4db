// The kit's collision parts over Bullet: the pair filter on filter words (an overlap filter of the broad
// phase), tagged shapes (meshes, compounds, user boxes), the material library, the contact callback that
// asks the shape-tag codec for each side's material and word, the space splitter record and keyframes.
#include <cmath>
#include <cstring>
#include <new>

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include "platform/physicskit/physicskit_local.h"

namespace
{
/// A contact point the leaves' words do not allow: taken out before the solver sees it.
constexpr int CONTACT_FLAG_DROPPED = 1 << 30;


bool IsConvexType(int32_t type)
{
    return type == E_PHYSICSKIT_SHAPE_SPHERE || type == E_PHYSICSKIT_SHAPE_CAPSULE || type == E_PHYSICSKIT_SHAPE_BOX ||
           type == E_PHYSICSKIT_SHAPE_USER_0 || type == E_PHYSICSKIT_SHAPE_USER_1;
}

bool IsMeshType(int32_t type)
{
    return type == E_PHYSICSKIT_SHAPE_COMPRESSED_MESH || type == E_PHYSICSKIT_SHAPE_EXTERN_MESH;
}

bool IsCompoundType(int32_t type)
{
    return type == E_PHYSICSKIT_SHAPE_STATIC_COMPOUND || type == E_PHYSICSKIT_SHAPE_DYNAMIC_COMPOUND;
}

template <typename T>
T* AllocArray(uint32_t count)
{
    if (count == 0)
        return nullptr;
    void* block = PhysicsKitAlloc(sizeof(T) * count, 16);
    return static_cast<T*>(block);
}

/// The broad phase's pair test: the engine's own group test (static against static never pairs), then
/// the world's filter on the two filter words.
class CKitOverlapFilter : public btOverlapFilterCallback
{
public:
    explicit CKitOverlapFilter(const SPhysicsKitWorld* world) : m_World(world) {}

    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
            (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
            return false;
        const SPhysicsKitCollisionFilter& filter = m_World->m_Filter;
        if (!filter.m_IsCollisionEnabled)
            return true;
        const uint32_t a = uint32_t(static_cast<const btCollisionObject*>(proxy0->m_clientObject)->getUserIndex());
        const uint32_t b = uint32_t(static_cast<const btCollisionObject*>(proxy1->m_clientObject)->getUserIndex());
        if (a >= m_World->m_BodyCapacity || b >= m_World->m_BodyCapacity)
            return true;
        return filter.m_IsCollisionEnabled(filter.m_User, m_World->m_FilterInfoTable[a], m_World->m_FilterInfoTable[b]);
    }

private:
    const SPhysicsKitWorld* m_World;
};

/// What one side of a contact is: its body and the leaf the engine reached.
void DescribeSide(const SPhysicsKitWorld* world, uint32_t body, int part_id, int index, SPhysicsKitShapeTagContext* out)
{
    const SPhysicsKitBody& record = world->m_Bodies[body];
    const SPhysicsKitShape* root = record.m_Shape;
    out->m_Body = body;
    out->m_BodyMaterial = record.m_MaterialId;
    if (!root)
        return;
    out->m_RootType = root->m_Type;
    out->m_ParentType = root->m_Type;
    out->m_HasLeaf = true;
    if (IsMeshType(root->m_Type))
    {
        // Bullet names a mesh's triangle by its index; the sub-part is always 0 here.
        (void)part_id;
        out->m_Leaf.m_Type = E_PHYSICSKIT_SHAPE_TRIANGLE;
        out->m_Leaf.m_UserData = root->m_UserData;
        out->m_Leaf.m_Tag = index >= 0 && uint32_t(index) < root->m_TagCount ? root->m_Tags[index] : PHYSICSKIT_NO_SHAPE_TAG;
    }
    else if (IsCompoundType(root->m_Type) && index >= 0 && uint32_t(index) < root->m_TagCount)
    {
        const SPhysicsKitShape* child = root->m_Children[index];
        out->m_Leaf.m_Type = child->m_Type;
        out->m_Leaf.m_UserData = child->m_UserData;
        out->m_Leaf.m_Tag = root->m_Tags[index];
    }
    else
    {
        out->m_Leaf.m_Type = root->m_Type;
        out->m_Leaf.m_UserData = root->m_UserData;
        out->m_Leaf.m_Tag = root->m_LeafTag;
    }
    out->m_Tag = out->m_Leaf.m_Tag;
}

float CombineValues(int32_t policy, float a, float b)
{
    switch (policy)
    {
    case E_PHYSICSKIT_COMBINE_MIN:
        return a < b ? a : b;
    case E_PHYSICSKIT_COMBINE_MAX:
        return a > b ? a : b;
    default:
        return (a + b) * 0.5f;
    }
}

const SPhysicsKitMaterial& MaterialOf(const SPhysicsKitWorld* world, uint16_t id)
{
    return world->m_Materials[id < world->m_MaterialCount ? id : 0];
}

bool OnContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrap0, int part0, int index0,
                    const btCollisionObjectWrapper* wrap1, int part1, int index1)
{
    const btCollisionObject* object0 = wrap0->getCollisionObject();
    const btCollisionObject* object1 = wrap1->getCollisionObject();
    SPhysicsKitWorld* world = static_cast<SPhysicsKitWorld*>(object0->getUserPointer());
    const uint32_t body0 = uint32_t(object0->getUserIndex());
    const uint32_t body1 = uint32_t(object1->getUserIndex());
    if (!world || world != object1->getUserPointer() || body0 >= world->m_BodyCapacity ||
        body1 >= world->m_BodyCapacity)
        return false;
    SPhysicsKitShapeTagContext sides[2];
    DescribeSide(world, body0, part0, index0, &sides[0]);
    DescribeSide(world, body1, part1, index1, &sides[1]);
    SPhysicsKitContactReport report;
    report.m_BodyA = body0;
    report.m_BodyB = body1;
    SPhysicsKitDecodedTag* decoded[2] = {&report.m_A, &report.m_B};
    for (int i = 0; i < 2; ++i)
    {
        const SPhysicsKitBody& record = world->m_Bodies[sides[i].m_Body];
        decoded[i]->m_MaterialId = record.m_MaterialId;
        decoded[i]->m_CollisionFilterInfo = record.m_FilterInfo;
        decoded[i]->m_UserData = sides[i].m_Leaf.m_UserData;
        if (world->m_Codec.m_Decode)
            world->m_Codec.m_Decode(world->m_Codec.m_User, &sides[i], decoded[i]);
    }
    // Bullet filters whole bodies; a layer that a leaf's tag gives is enforced here, per contact.
    const bool words_changed = report.m_A.m_CollisionFilterInfo != world->m_Bodies[body0].m_FilterInfo ||
                               report.m_B.m_CollisionFilterInfo != world->m_Bodies[body1].m_FilterInfo;
    const SPhysicsKitCollisionFilter& filter = world->m_Filter;
    report.m_Dropped = words_changed && filter.m_IsCollisionEnabled &&
                       !filter.m_IsCollisionEnabled(filter.m_User, report.m_A.m_CollisionFilterInfo,
                                                    report.m_B.m_CollisionFilterInfo);
    if (report.m_Dropped)
    {
        point.m_contactPointFlags |= CONTACT_FLAG_DROPPED;
        world->m_HasDroppedContacts = true;
    }
    else
        point.m_contactPointFlags &= ~CONTACT_FLAG_DROPPED;
    const SPhysicsKitMaterial& a = MaterialOf(world, report.m_A.m_MaterialId);
    const SPhysicsKitMaterial& b = MaterialOf(world, report.m_B.m_MaterialId);
    const int32_t friction_policy = a.m_FrictionCombine > b.m_FrictionCombine ? a.m_FrictionCombine : b.m_FrictionCombine;
    const int32_t restitution_policy =
        a.m_RestitutionCombine > b.m_RestitutionCombine ? a.m_RestitutionCombine : b.m_RestitutionCombine;
    report.m_Friction = CombineValues(friction_policy, PhysicsKitFloatFromHalf(a.m_DynamicFriction),
                                      PhysicsKitFloatFromHalf(b.m_DynamicFriction));
    report.m_Restitution = CombineValues(restitution_policy, PhysicsKitFloatFromHalf(a.m_Restitution),
                                         PhysicsKitFloatFromHalf(b.m_Restitution));
    // Two sides on the default material keep the engine's own combination.
    if (report.m_A.m_MaterialId != 0 || report.m_B.m_MaterialId != 0)
    {
        point.m_combinedFriction = report.m_Friction;
        point.m_combinedRestitution = report.m_Restitution;
    }
    else
    {
        report.m_Friction = float(point.m_combinedFriction);
        report.m_Restitution = float(point.m_combinedRestitution);
    }
    if (world->m_ContactReport)
        world->m_ContactReport(world->m_ContactReportUser, &report);
    return true;
}

/// Gives the engine body the response its material asks for: a trigger only reports.
void ApplyMaterialFlags(SPhysicsKitWorld* world, SPhysicsKitBody& record)
{
    if (!record.m_Body)
        return;
    const bool trigger = MaterialOf(world, record.m_MaterialId).m_TriggerType != E_PHYSICSKIT_TRIGGER_NONE;
    int flags = record.m_Body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else
        flags &= ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    record.m_Body->setCollisionFlags(flags);
}

bool SameMaterial(const SPhysicsKitMaterial& a, const SPhysicsKitMaterial& b)
{
    return a.m_DynamicFriction == b.m_DynamicFriction && a.m_StaticFriction == b.m_StaticFriction &&
           a.m_Restitution == b.m_Restitution && a.m_FrictionCombine == b.m_FrictionCombine &&
           a.m_RestitutionCombine == b.m_RestitutionCombine && a.m_TriggerType == b.m_TriggerType &&
           a.m_Flags == b.m_Flags && a.m_Exclusive == b.m_Exclusive;
}
} // namespace

// World set-up --------------------------------------------------------------------------------------------
bool PhysicsKitCollideInit(SPhysicsKitWorld* world)
{
    world->m_FilterInfoTable = AllocArray<uint32_t>(world->m_BodyCapacity);
    world->m_ValidTable = AllocArray<uint8_t>(world->m_BodyCapacity);
    world->m_Materials = AllocArray<SPhysicsKitMaterial>(PHYSICSKIT_MAX_MATERIALS);
    if (!world->m_FilterInfoTable || !world->m_ValidTable || !world->m_Materials)
        return false;
    std::memset(world->m_FilterInfoTable, 0, sizeof(uint32_t) * world->m_BodyCapacity);
    std::memset(world->m_ValidTable, 0, world->m_BodyCapacity);
    world->m_ValidTable[PHYSICSKIT_FIXED_BODY_ID] = 1;
    for (uint32_t i = 0; i < PHYSICSKIT_MAX_MATERIALS; ++i)
        new (&world->m_Materials[i]) SPhysicsKitMaterial();
    // Material 0: the world's default.
    SPhysicsKitMaterial& fallback = world->m_Materials[0];
    fallback.m_DynamicFriction = PhysicsKitHalfFromFloat(0.5f);
    fallback.m_StaticFriction = PhysicsKitHalfFromFloat(0.5f);
    fallback.m_Restitution = PhysicsKitHalfFromFloat(0.4f);
    world->m_MaterialCount = 1;
    world->m_OverlapFilter = new CKitOverlapFilter(world);
    PhysicsKitEngineWorld(world)->getPairCache()->setOverlapFilterCallback(world->m_OverlapFilter);
    gContactAddedCallback = &OnContactAdded;
    for (uint32_t i = 0; i < PHYSICSKIT_MAX_SPLITTER_CELLS; ++i)
        world->m_Splitter.m_Centres[i] = SPhysicsKitVector4();
    return true;
}

void PhysicsKitCollideQuit(SPhysicsKitWorld* world)
{
    delete world->m_OverlapFilter;
    world->m_OverlapFilter = nullptr;
    PhysicsKitFree(world->m_FilterInfoTable);
    PhysicsKitFree(world->m_ValidTable);
    PhysicsKitFree(world->m_Materials);
    world->m_FilterInfoTable = nullptr;
    world->m_ValidTable = nullptr;
    world->m_Materials = nullptr;
}

void PhysicsKitCollideBodyCreated(SPhysicsKitWorld* world, uint32_t body)
{
    SPhysicsKitBody& record = world->m_Bodies[body];
    world->m_FilterInfoTable[body] = record.m_FilterInfo;
    world->m_ValidTable[body] = 1;
    ApplyMaterialFlags(world, record);
}

void PhysicsKitCollideBodyDestroyed(SPhysicsKitWorld* world, uint32_t body)
{
    world->m_FilterInfoTable[body] = 0;
    world->m_ValidTable[body] = 0;
}

void PhysicsKitCollideWordChanged(SPhysicsKitWorld* world, uint32_t body)
{
    SPhysicsKitBody& record = world->m_Bodies[body];
    world->m_FilterInfoTable[body] = record.m_FilterInfo;
    // The body's pairs were decided on the old word: they are dropped and found again.
    if (record.m_Body && record.m_Added && !record.m_PendingAdd && !world->m_Stepping)
        PhysicsKitEngineWorld(world)->refreshBroadphaseProxy(record.m_Body);
}

void PhysicsKitCollideDropContacts(SPhysicsKitWorld* world)
{
    if (!world->m_HasDroppedContacts)
        return;
    world->m_HasDroppedContacts = false;
    btDispatcher* dispatcher = PhysicsKitEngineWorld(world)->getDispatcher();
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        for (int i = manifold->getNumContacts(); i-- > 0;)
            if (manifold->getContactPoint(i).m_contactPointFlags & CONTACT_FLAG_DROPPED)
                manifold->removeContactPoint(i);
    }
}

void PhysicsKitWorldSetCollisionFilter(SPhysicsKitWorld* world, const SPhysicsKitCollisionFilter* filter)
{
    if (!world)
        return;
    world->m_Filter = filter ? *filter : SPhysicsKitCollisionFilter();
    if (world->m_Stepping)
        return;
    for (uint32_t i = 1; i < world->m_BodyCapacity; ++i)
    {
        SPhysicsKitBody& record = world->m_Bodies[i];
        if (record.m_Valid && record.m_Body && record.m_Added && !record.m_PendingAdd)
            PhysicsKitEngineWorld(world)->refreshBroadphaseProxy(record.m_Body);
    }
}

void PhysicsKitWorldGetBodyTable(const SPhysicsKitWorld* world, SPhysicsKitBodyTable* out_table)
{
    if (!out_table)
        return;
    *out_table = SPhysicsKitBodyTable();
    if (!world)
        return;
    out_table->m_FilterInfos = world->m_FilterInfoTable;
    out_table->m_Valid = world->m_ValidTable;
    out_table->m_Capacity = world->m_BodyCapacity;
}

void PhysicsKitWorldSetShapeTagCodec(SPhysicsKitWorld* world, const SPhysicsKitShapeTagCodec* codec)
{
    if (world)
        world->m_Codec = codec ? *codec : SPhysicsKitShapeTagCodec();
}

void PhysicsKitWorldSetContactReport(SPhysicsKitWorld* world,
                                     void (*report)(void* user, const SPhysicsKitContactReport* contact), void* user)
{
    if (!world)
        return;
    world->m_ContactReport = report;
    world->m_ContactReportUser = user;
}

// Shapes ------------------------------------------------------------------------------------------------------
uint64_t PhysicsKitShapeGetUserData(const SPhysicsKitShape* shape)
{
    return shape ? shape->m_UserData : 0;
}

void PhysicsKitShapeSetUserData(SPhysicsKitShape* shape, uint64_t user_data)
{
    if (shape)
        shape->m_UserData = user_data;
}

int32_t PhysicsKitShapeCreateUserBox(int32_t type, const SPhysicsKitVector4& half_extents, uint64_t leaf_tag,
                                     SPhysicsKitShape** out_shape)
{
    if (!out_shape || (type != E_PHYSICSKIT_SHAPE_USER_0 && type != E_PHYSICSKIT_SHAPE_USER_1))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    SPhysicsKitShape* box = nullptr;
    const int32_t result = PhysicsKitShapeCreateBox(half_extents, &box);
    if (result != E_PHYSICSKIT_RESULT_OK)
        return result;
    box->m_Type = type;
    box->m_LeafTag = leaf_tag;
    *out_shape = box;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitShapeCreateMesh(int32_t type, const SPhysicsKitVector4* vertices, uint32_t vertex_count,
                                  const uint32_t* indices, uint32_t triangle_count, const uint64_t* tags,
                                  SPhysicsKitShape** out_shape)
{
    if (!out_shape || !IsMeshType(type) || !vertices || !indices || vertex_count < 3 || triangle_count == 0 ||
        vertex_count > (1u << 24) || triangle_count > (1u << 24))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < vertex_count; ++i)
        if (!PhysicsKitIsFinite3(vertices[i]))
            return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < triangle_count * 3; ++i)
        if (indices[i] >= vertex_count)
            return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    btScalar* points = AllocArray<btScalar>(vertex_count * 3);
    int* triangles = AllocArray<int>(triangle_count * 3);
    uint64_t* triangle_tags = AllocArray<uint64_t>(triangle_count);
    if (!points || !triangles || !triangle_tags)
    {
        PhysicsKitFree(points);
        PhysicsKitFree(triangles);
        PhysicsKitFree(triangle_tags);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    for (uint32_t i = 0; i < vertex_count; ++i)
    {
        points[i * 3 + 0] = vertices[i].x;
        points[i * 3 + 1] = vertices[i].y;
        points[i * 3 + 2] = vertices[i].z;
    }
    for (uint32_t i = 0; i < triangle_count * 3; ++i)
        triangles[i] = int(indices[i]);
    for (uint32_t i = 0; i < triangle_count; ++i)
        triangle_tags[i] = tags ? tags[i] : PHYSICSKIT_NO_SHAPE_TAG;
    btTriangleIndexVertexArray* mesh = new btTriangleIndexVertexArray(int(triangle_count), triangles, 3 * int(sizeof(int)),
                                                                      int(vertex_count), points, 3 * int(sizeof(btScalar)));
    SPhysicsKitShape* shape = nullptr;
    if (PhysicsKitWrapShape(new btBvhTriangleMeshShape(mesh, true), type, &shape) != E_PHYSICSKIT_RESULT_OK)
    {
        delete mesh;
        PhysicsKitFree(points);
        PhysicsKitFree(triangles);
        PhysicsKitFree(triangle_tags);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    shape->m_MeshData = mesh;
    shape->m_Vertices = points;
    shape->m_Indices = triangles;
    shape->m_Tags = triangle_tags;
    shape->m_TagCount = triangle_count;
    *out_shape = shape;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitShapeCreateCompound(int32_t type, SPhysicsKitShape* const* children,
                                      const SPhysicsKitVector4* positions, const uint64_t* tags, uint32_t count,
                                      SPhysicsKitShape** out_shape)
{
    if (!out_shape || !IsCompoundType(type) || !children || count == 0 || count > 65536)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    for (uint32_t i = 0; i < count; ++i)
        if (!children[i] || !IsConvexType(children[i]->m_Type) || (positions && !PhysicsKitIsFinite3(positions[i])))
            return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    uint64_t* child_tags = AllocArray<uint64_t>(count);
    SPhysicsKitShape** child_shapes = AllocArray<SPhysicsKitShape*>(count);
    if (!child_tags || !child_shapes)
    {
        PhysicsKitFree(child_tags);
        PhysicsKitFree(child_shapes);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    btCompoundShape* compound = new btCompoundShape(true, int(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        btTransform local = btTransform::getIdentity();
        if (positions)
            local.setOrigin(PhysicsKitToBt(positions[i]));
        compound->addChildShape(local, children[i]->m_Shape);
        child_shapes[i] = children[i];
        child_tags[i] = tags ? tags[i] : PHYSICSKIT_NO_SHAPE_TAG;
        PhysicsKitShapeAddReference(children[i]);
    }
    SPhysicsKitShape* shape = nullptr;
    if (PhysicsKitWrapShape(compound, type, &shape) != E_PHYSICSKIT_RESULT_OK)
    {
        for (uint32_t i = 0; i < count; ++i)
            PhysicsKitShapeRemoveReference(child_shapes[i]);
        PhysicsKitFree(child_tags);
        PhysicsKitFree(child_shapes);
        return E_PHYSICSKIT_RESULT_OUT_OF_MEMORY;
    }
    uint32_t bits = 1;
    while (bits < 32 && (uint64_t(1) << bits) < count)
        ++bits;
    shape->m_Children = child_shapes;
    shape->m_Tags = child_tags;
    shape->m_TagCount = count;
    shape->m_ChildKeyBits = bits;
    *out_shape = shape;
    return E_PHYSICSKIT_RESULT_OK;
}

void PhysicsKitShapeFreeData(SPhysicsKitShape* shape)
{
    if (shape->m_Children)
        for (uint32_t i = 0; i < shape->m_TagCount; ++i)
            PhysicsKitShapeRemoveReference(shape->m_Children[i]);
    delete shape->m_MeshData;
    PhysicsKitFree(shape->m_Children);
    PhysicsKitFree(shape->m_Tags);
    PhysicsKitFree(shape->m_Vertices);
    PhysicsKitFree(shape->m_Indices);
    shape->m_Children = nullptr;
    shape->m_Tags = nullptr;
    shape->m_MeshData = nullptr;
    shape->m_Vertices = nullptr;
    shape->m_Indices = nullptr;
    shape->m_TagCount = 0;
}

uint32_t PhysicsKitShapeGetChildKeyBits(const SPhysicsKitShape* shape)
{
    return shape && IsCompoundType(shape->m_Type) ? shape->m_ChildKeyBits : 0;
}

bool PhysicsKitShapeGetLeaf(const SPhysicsKitShape* shape, uint32_t key, SPhysicsKitLeaf* out_leaf)
{
    if (!shape || !out_leaf)
        return false;
    SPhysicsKitLeaf leaf;
    if (key == PHYSICSKIT_NO_SHAPE_KEY)
    {
        leaf.m_Type = shape->m_Type;
        leaf.m_UserData = shape->m_UserData;
        leaf.m_Tag = shape->m_LeafTag;
    }
    else if (IsMeshType(shape->m_Type))
    {
        if (key >= shape->m_TagCount)
            return false;
        leaf.m_Type = E_PHYSICSKIT_SHAPE_TRIANGLE;
        leaf.m_UserData = shape->m_UserData;
        leaf.m_Tag = shape->m_Tags[key];
    }
    else if (IsCompoundType(shape->m_Type))
    {
        const uint32_t child = key >> (32 - shape->m_ChildKeyBits);
        if (child >= shape->m_TagCount)
            return false;
        leaf.m_Type = shape->m_Children[child]->m_Type;
        leaf.m_UserData = shape->m_Children[child]->m_UserData;
        leaf.m_Tag = shape->m_Tags[child];
    }
    else
    {
        // A single convex shape has one leaf, whatever the key says.
        leaf.m_Type = shape->m_Type;
        leaf.m_UserData = shape->m_UserData;
        leaf.m_Tag = shape->m_LeafTag;
    }
    *out_leaf = leaf;
    return true;
}

// Bodies ------------------------------------------------------------------------------------------------------
uint16_t PhysicsKitBodyGetMaterial(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = PhysicsKitFindBody(world, body);
    return record ? record->m_MaterialId : PHYSICSKIT_INVALID_MATERIAL;
}

int32_t PhysicsKitBodySetMaterial(SPhysicsKitWorld* world, uint32_t body, uint16_t material)
{
    SPhysicsKitBody* record = PhysicsKitFindBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    if (material >= world->m_MaterialCount)
        return E_PHYSICSKIT_RESULT_INVALID_MATERIAL;
    record->m_MaterialId = material;
    ApplyMaterialFlags(world, *record);
    return E_PHYSICSKIT_RESULT_OK;
}

const SPhysicsKitShape* PhysicsKitBodyGetShape(const SPhysicsKitWorld* world, uint32_t body)
{
    const SPhysicsKitBody* record = PhysicsKitFindBody(world, body);
    return record ? record->m_Shape : nullptr;
}

int32_t PhysicsKitBodySetSplitterWeight(SPhysicsKitWorld* world, uint32_t body, uint8_t weight)
{
    SPhysicsKitBody* record = PhysicsKitFindBody(world, body);
    if (!record)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    record->m_SplitterWeight = weight;
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitBodyApplyHardKeyframe(SPhysicsKitWorld* world, uint32_t body, const SPhysicsKitVector4& position,
                                        const SPhysicsKitQuaternion& orientation, float time)
{
    SPhysicsKitBody* record = PhysicsKitFindBody(world, body);
    if (!record || !record->m_Body)
        return E_PHYSICSKIT_RESULT_INVALID_BODY;
    if (!std::isfinite(time) || time <= 0.0f)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (!PhysicsKitIsFinite3(position) || !std::isfinite(orientation.x) || !std::isfinite(orientation.y) ||
        !std::isfinite(orientation.z) || !std::isfinite(orientation.w))
        return E_PHYSICSKIT_RESULT_NON_FINITE;
    btQuaternion target(orientation.x, orientation.y, orientation.z, orientation.w);
    if (target.length2() <= btScalar(0))
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    target.normalize();
    btRigidBody* engine_body = record->m_Body;
    const btTransform& current = engine_body->getWorldTransform();
    const btVector3 linear = (PhysicsKitToBt(position) - current.getOrigin()) / time;
    btQuaternion delta = target * current.getRotation().inverse();
    if (delta.w() < 0)
        delta = -delta;
    const btScalar angle = delta.getAngle();
    btVector3 angular(0, 0, 0);
    if (angle > btScalar(1e-6))
        angular = delta.getAxis() * (angle / time);
    if (record->m_MotionType == E_PHYSICSKIT_MOTION_KEYFRAMED)
    {
        // A keyframed body is not integrated by the engine: it is placed on the target and keeps the
        // velocities for the bodies it pushes.
        const btTransform placed(target, PhysicsKitToBt(position));
        engine_body->setWorldTransform(placed);
        engine_body->setInterpolationWorldTransform(placed);
    }
    engine_body->setLinearVelocity(linear);
    engine_body->setAngularVelocity(angular);
    engine_body->activate(true);
    return E_PHYSICSKIT_RESULT_OK;
}

// Materials ---------------------------------------------------------------------------------------------------
uint16_t PhysicsKitHalfFromFloat(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return uint16_t(bits >> 16);
}

float PhysicsKitFloatFromHalf(uint16_t half)
{
    const uint32_t bits = uint32_t(half) << 16;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

int32_t PhysicsKitMaterialAdd(SPhysicsKitWorld* world, const SPhysicsKitMaterial* material, uint16_t* out_id)
{
    if (!world || !material || !out_id)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    if (world->m_Stepping)
        return E_PHYSICSKIT_RESULT_STEPPING;
    if (!material->m_Exclusive)
        for (uint32_t i = 0; i < world->m_MaterialCount; ++i)
            if (!world->m_Materials[i].m_Exclusive && SameMaterial(world->m_Materials[i], *material))
            {
                *out_id = uint16_t(i);
                return E_PHYSICSKIT_RESULT_OK;
            }
    if (world->m_MaterialCount >= PHYSICSKIT_MAX_MATERIALS)
        return E_PHYSICSKIT_RESULT_MATERIAL_LIBRARY_FULL;
    world->m_Materials[world->m_MaterialCount] = *material;
    *out_id = uint16_t(world->m_MaterialCount++);
    return E_PHYSICSKIT_RESULT_OK;
}

int32_t PhysicsKitMaterialGet(const SPhysicsKitWorld* world, uint16_t id, SPhysicsKitMaterial* out_material)
{
    if (!world || id >= world->m_MaterialCount)
        return E_PHYSICSKIT_RESULT_INVALID_MATERIAL;
    if (out_material)
        *out_material = world->m_Materials[id];
    return E_PHYSICSKIT_RESULT_OK;
}

uint32_t PhysicsKitMaterialGetCount(const SPhysicsKitWorld* world)
{
    return world ? world->m_MaterialCount : 0;
}

// Space splitter ------------------------------------------------------------------------------------------------
uint32_t PhysicsKitSpaceSplitterGetCell(const SPhysicsKitSpaceSplitter* splitter, const SPhysicsKitVector4& point)
{
    if (!splitter || (splitter->m_Type != 1 && splitter->m_Type != 2))
        return 0;
    const uint32_t count =
        splitter->m_CellCount < PHYSICSKIT_MAX_SPLITTER_CELLS ? splitter->m_CellCount : PHYSICSKIT_MAX_SPLITTER_CELLS;
    const bool flat = splitter->m_Type == 2;
    uint32_t best = 0;
    float best_distance = 0.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const SPhysicsKitVector4& c = splitter->m_Centres[i];
        const float dx = point.x - c.x;
        const float dy = flat ? 0.0f : point.y - c.y;
        const float dz = point.z - c.z;
        const float distance = dx * dx + dy * dy + dz * dz;
        if (i == 0 || distance < best_distance)
        {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

SPhysicsKitSpaceSplitter* PhysicsKitWorldGetSpaceSplitter(SPhysicsKitWorld* world)
{
    return world ? &world->m_Splitter : nullptr;
}

namespace
{
bool IsAwakeDynamic(const SPhysicsKitBody& record)
{
    return record.m_Valid && record.m_Body && record.m_Added && !record.m_PendingAdd &&
           record.m_MotionType == E_PHYSICSKIT_MOTION_DYNAMIC && record.m_Body->isActive();
}

/// Calls visit(index, id, record) for every awake dynamic body in id order; answers how many there are.
template <typename TVisit>
uint32_t ForAwakeBodies(const SPhysicsKitWorld* world, TVisit visit)
{
    if (!world)
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 1; i < world->m_BodyCapacity; ++i)
        if (IsAwakeDynamic(world->m_Bodies[i]))
            visit(count++, i, world->m_Bodies[i]);
    return count;
}
} // namespace

uint32_t PhysicsKitWorldGetActiveBodies(const SPhysicsKitWorld* world, uint32_t* out, uint32_t capacity)
{
    return ForAwakeBodies(world, [out, capacity](uint32_t n, uint32_t id, const SPhysicsKitBody&) {
        if (out && n < capacity)
            out[n] = id;
    });
}

uint32_t PhysicsKitWorldGetActiveMotions(const SPhysicsKitWorld* world, SPhysicsKitMotionSample* out, uint32_t capacity)
{
    return ForAwakeBodies(world, [out, capacity](uint32_t n, uint32_t, const SPhysicsKitBody& record) {
        if (!out || n >= capacity)
            return;
        const btVector3& p = record.m_Body->getCenterOfMassPosition();
        out[n].m_Position = SPhysicsKitVector4{float(p.x()), float(p.y()), float(p.z()), 0.0f};
        out[n].m_Weight = record.m_SplitterWeight;
    });
}
