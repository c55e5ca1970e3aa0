-- The gameplay screen, shown over the widgets for the first seconds: a skeletal hero whose weapon
-- the script swaps, and 10 000 monsters chasing it on the native movement jobs.
local gameplay = { state = "not shown", frames = 0 }
local kMonsters = 10000
local kChaseFrames = 90

local root, hero, manager, weapon

local function meanDistance()
  local target = hero.position
  local total = 0
  for _, monster in ipairs(gameplay.monsters) do
    local p = monster.position
    total = total + math.sqrt((p.x - target.x) ^ 2 + (p.y - target.y) ^ 2)
  end
  return total / #gameplay.monsters
end

local function dressHero()
  local spine = hero:Find("Spine"):GetComponent(SkeletonAnimation)
  ResourceManager.LoadTextAsset("Spine/Hero.skeleton", function(skeleton)
    ResourceManager.LoadAtlas("Spine/Hero.atlas", false, function(atlas)
      if not spine:Initialize(skeleton, atlas) then
        gameplay.state = "the hero's skeleton did not load"
        return
      end
      spine:SetAnimation(0, "idle", true)
      -- A sword first, then the script swaps it for an axe.
      weapon:OnLaodWeapon("Spine/Weapons.atlas", "sword", "weapon", function()
        gameplay.weapon = "sword"
        weapon:OnPlayAction("attack", false)
        weapon:OnLaodWeapon("Spine/Weapons.atlas", "axe", "weapon", function() gameplay.weapon = "axe" end)
      end)
    end)
  end)
end

local function spawnMonsters(arena)
  local size = arena:GetComponent(RectTransform).size
  math.randomseed(7)
  gameplay.monsters = {}
  for i = 1, kMonsters do
    local monster = Node.Create("Monster", arena)
    monster.layer = arena.layer
    local rect = monster:AddComponent(RectTransform)
    rect.sizeDelta = Vector2(6, 6)
    rect.anchoredPosition = Vector2((math.random() - 0.5) * size.x, (math.random() - 0.5) * size.y)
    local body = monster:AddComponent(Image)
    body.color = Color(0.4 + 0.6 * math.random(), 0.25, 0.3, 1)
    body.raycastTarget = false
    monster:AddComponent(Rigidbody2D).bodyType = RigidbodyType2D.Kinematic
    monster:AddComponent(MonsterJobs):OnInitMonster(nil, 1, 60 + 120 * math.random(), Vector3(0, 0, 0))
    gameplay.monsters[i] = monster
  end
end

function gameplay.Show()
  local node = UIManager.Single.PopupLayer
  root = LayoutInstantiator.Instantiate("Layout/GameplayLayer", node.UIParent)
  if not root then
    gameplay.state = "the gameplay screen did not load"
    return
  end
  node:OnSetAllChildrenLayer(root, -1, true)  -- drawn by the node's camera
  hero = root:Find("Hero")
  weapon = hero:GetComponent(SpineWeapon)
  manager = root:Find("Arena"):GetComponent(MonsterJobManager)
  manager.role = hero
  manager:OnInitMap(-1, -1, -1, -1)
  spawnMonsters(root:Find("Arena"))
  dressHero()
  gameplay.startDistance = meanDistance()
  gameplay.state = "chasing"
end

-- After the chase a marker node appears (the demo's snapshot waits for it); a few frames later the
-- screen goes and the widgets show.
function gameplay.Tick()
  if gameplay.state ~= "chasing" then return end
  gameplay.frames = gameplay.frames + 1
  if gameplay.frames == kChaseFrames then
    gameplay.endDistance = meanDistance()
    local marker = Node.Create("Settled", root)
    marker:AddComponent(RectTransform)
  elseif gameplay.frames == kChaseFrames + 3 then
    gameplay.state = string.format("%d monsters closed in from %.0f to %.0f units; the hero holds the %s",
      #gameplay.monsters, gameplay.startDistance, gameplay.endDistance, gameplay.weapon or "nothing")
    root:Destroy()
  end
end

return gameplay
