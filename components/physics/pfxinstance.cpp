// The names of the physics instance type ids.
#include "components/physics/pfxinstance.h"

const char* GetPfxIdName(i32 id)
{
    switch (id)
    {
    case EPFX_ID_GENERIC:
        return "EPFX_ID_GENERIC";
    case EPFX_ID_RIGIDBODY:
        return "EPFX_ID_RIGIDBODY";
    case EPFX_ID_CHARACTER:
        return "EPFX_ID_CHARACTER";
    case EPFX_ID_HEIGHTFIELD:
        return "EPFX_ID_HEIGHTFIELD";
    case EPFX_ID_CAR:
        return "EPFX_ID_CAR";
    case EPFX_ID_BREAKABLE:
        return "EPFX_ID_BREAKABLE";
    case EPFX_ID_VEHICLE_MOTORBIKE:
        return "EPFX_ID_VEHICLE_MOTORBIKE";
    case EPFX_ID_VEHICLE_HELICOPTER:
        return "EPFX_ID_VEHICLE_HELICOPTER";
    case EPFX_ID_VEHICLE_BOAT:
        return "EPFX_ID_VEHICLE_BOAT";
    case EPFX_ID_VEHICLE_AIRPLANE:
        return "EPFX_ID_VEHICLE_AIRPLANE";
    case EPFX_ID_MOPPCODE:
        return "EPFX_ID_MOPPCODE";
    case EPFX_ID_VEHICLE_SUBMARINE:
        return "EPFX_ID_VEHICLE_SUBMARINE";
    case EPFX_ID_VEHICLE:
        return "EPFX_ID_VEHICLE";
    case EPFX_ID_CAMERA:
        return "EPFX_ID_CAMERA";
    case EPFX_ID_RAGDOLL_PROXY_PHANTOM:
        return "EPFX_ID_RAGDOLL_PROXY_PHANTOM";
    case EPFX_ID_TRAIN:
        return "EPFX_ID_TRAIN";
    case EPFX_ID_DESTRUCTION:
        return "EPFX_ID_DESTRUCTION";
    case EPFX_ID_RAGDOLL_OBJECT:
        return "EPFX_ID_RAGDOLL_OBJECT";
    case EPFX_ID_VEHICLE_PART:
        return "EPFX_ID_VEHICLE_PART";
    default:
        return "UNKNOWN";
    }
}
