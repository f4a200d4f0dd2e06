#pragma once
// Where rooms are found by id and listed. The server reaches rooms only through this interface, so that a
// directory shared by several server processes can replace the in-process one later.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "room.h"

namespace Morvane::server {

class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    virtual Room* Find(const std::string& id) = 0;
    // The one room whose id equals `id` ignoring letter case (a code typed in the wrong case); null when
    // none does, or when several do and the code can't tell them apart.
    virtual Room* FindIgnoringCase(const std::string& id) = 0;
    // Adds a room under a free id; null when the id is taken.
    virtual Room* Add(std::unique_ptr<Room> room) = 0;
    virtual void Remove(const std::string& id) = 0;
    // Visible rooms whose game has not started and whose room data holds every criterion, in creation
    // order, from `offset`, at most `limit`.
    virtual std::vector<Room*> ListOpen(const TextMap& criteria, size_t limit, size_t offset) = 0;
    // Room counts by state name.
    virtual std::map<std::string, uint64_t> CountByState() const = 0;
    // Every room, for shutdown.
    virtual std::vector<Room*> All() = 0;
    virtual uint64_t NextOrder() = 0;
};

class InProcessRoomDirectory final : public RoomDirectory {
public:
    Room* Find(const std::string& id) override;
    Room* FindIgnoringCase(const std::string& id) override;
    Room* Add(std::unique_ptr<Room> room) override;
    void Remove(const std::string& id) override;
    std::vector<Room*> ListOpen(const TextMap& criteria, size_t limit, size_t offset) override;
    std::map<std::string, uint64_t> CountByState() const override;
    std::vector<Room*> All() override;
    uint64_t NextOrder() override { return nextOrder_++; }

private:
    std::map<std::string, std::unique_ptr<Room>> rooms_;
    uint64_t nextOrder_ = 0;
};

}  // namespace Morvane::server
