package jb;

// A game's update loop kept in static fields, as Java ME games keep their state: a player,
// a few enemies in static arrays, a score, a tick counter and a small tile map.
public class Game {
    static final int W = 64, H = 48, ENEMIES = 16;
    static int playerX, playerY, dirX = 1, dirY = 1;
    static int score, lives = 3, ticks, keys;
    static int[] enemyX = new int[ENEMIES], enemyY = new int[ENEMIES], enemyDX = new int[ENEMIES];
    static byte[] map = new byte[W * H];
    static boolean running = true;

    static void step() {
        ticks++;
        keys = (ticks * 1103515245 + 12345) >>> 28;
        if ((keys & 1) != 0) dirX = -dirX;
        if ((keys & 2) != 0) dirY = -dirY;
        playerX += dirX;
        playerY += dirY;
        if (playerX < 0) playerX = W - 1;
        if (playerX >= W) playerX = 0;
        if (playerY < 0) playerY = H - 1;
        if (playerY >= H) playerY = 0;
        if (map[playerY * W + playerX] != 0) {
            score += map[playerY * W + playerX];
            map[playerY * W + playerX] = 0;
        }
        for (int e = 0; e < ENEMIES; e++) {
            int x = enemyX[e] + enemyDX[e];
            if (x < 0 || x >= W) {
                enemyDX[e] = -enemyDX[e];
                x = enemyX[e];
            }
            enemyX[e] = x;
            if (x == playerX && enemyY[e] == playerY) {
                lives--;
                if (lives == 0) {
                    lives = 3;
                    score -= 100;
                }
            }
        }
        if ((ticks & 1023) == 0) {
            for (int i = 0; i < W * H; i += 7) map[i] = (byte) (i & 3);
        }
    }

    public static void main(String[] args) {
        for (int e = 0; e < ENEMIES; e++) {
            enemyX[e] = e * 4;
            enemyY[e] = e * 3;
            enemyDX[e] = (e & 1) == 0 ? 1 : -1;
        }
        while (running) {
            step();
            if (ticks == 4000000) running = false;
        }
        System.out.println(score + " " + lives + " " + playerX + " " + playerY + " " + ticks);
    }
}
