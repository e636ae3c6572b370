/*
 * Enters a relationship in the manager's list during base construction, before derived members
 * exist, and withdraws it on destruction.
 */
#include "relationships/PosableStateRelationship.h"

#include "relationships/RelationshipManager.h"

PosableStateRelationship::PosableStateRelationship(PosableStateUser* user) : user(user) {
    RelationshipManager::instance()->addRelationship(this);
}

PosableStateRelationship::~PosableStateRelationship() {
    RelationshipManager::instance()->removeRelationship(this);
}
