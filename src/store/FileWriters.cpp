#include "store/FileWriters.h"

#include <QList>

#include <acl/libacl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileWriters {

namespace {

// The groups `user` belongs to, its primary group among them; none without an entry in the user
// database.
QList<gid_t> groupsOf(uid_t user) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    QByteArray buffer(16384, '\0');
    if (::getpwuid_r(user, &entry, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return {};
    QList<gid_t> groups(64);
    int count = int(groups.size());
    if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0) {
        groups.resize(count);
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) < 0)
            return {entry.pw_gid};
    }
    groups.resize(count);
    return groups;
}

// The id an entry names, or nothing for an entry that names none.
template <typename Id> std::optional<Id> qualifierOf(acl_entry_t entry) {
    void* id = acl_get_qualifier(entry);
    if (!id)
        return std::nullopt;
    const Id value = *static_cast<Id*>(id);
    acl_free(id);
    return value;
}

// As the kernel evaluates an ACL for a write: the owner's entry aside, a named user's entry
// decides for that user; otherwise the entries of the groups the user is in (the file's group
// and named groups) grant it when one of them does, and refuse it when none does; both under
// the mask. Anyone else has the others' entry.
bool grantsWrite(acl_t acl, uid_t user, gid_t fileGroup) {
    const QList<gid_t> groups = groupsOf(user);
    std::optional<bool> named;
    bool inAGroup = false;
    bool aGroupWrites = false;
    bool mask = true;
    bool others = false;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        acl_permset_t permissions = nullptr;
        if (acl_get_tag_type(entry, &tag) != 0 || acl_get_permset(entry, &permissions) != 0)
            return false;
        const bool writes = acl_get_perm(permissions, ACL_WRITE) == 1;
        std::optional<gid_t> group;
        switch (tag) {
        case ACL_USER:
            if (qualifierOf<uid_t>(entry) == user)
                named = writes;
            break;
        case ACL_GROUP_OBJ:
            group = fileGroup;
            break;
        case ACL_GROUP:
            group = qualifierOf<gid_t>(entry);
            break;
        case ACL_MASK:
            mask = writes;
            break;
        case ACL_OTHER:
            others = writes;
            break;
        default:
            break;
        }
        if (group && groups.contains(*group)) {
            inAGroup = true;
            aGroupWrites = aGroupWrites || writes;
        }
    }
    if (named)
        return *named && mask;
    if (inAGroup)
        return aGroupWrites && mask;
    return others;
}

} // namespace

bool mayWrite(uid_t user, const QByteArray& path, const struct stat& info) {
    if (user == ::geteuid() || user == info.st_uid)
        return true;
    acl_t acl = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        acl = acl_from_mode(info.st_mode);
    if (!acl)
        return false;
    const bool allowed = grantsWrite(acl, user, info.st_gid);
    acl_free(acl);
    return allowed;
}

} // namespace FileWriters
